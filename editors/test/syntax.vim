" SPDX-License-Identifier: MIT
" Checks the Vim syntax file and the detection by content, in a headless Neovim started by
" editors/test/run with editors/vim first on the runtime path and the examples' folder as
" the current folder. Exits 1, naming each failed case, when any fails.
let s:failures = []

" Each case: the file, a pattern whose match start is probed, and the innermost syntax
" group expected there.
let s:cases = [
  \ ['story.tpl', 'A short fable', 'tarvComment'],
  \ ['story.tpl', '<template>', 'tarvTag'],
  \ ['story.tpl', '<tarv_version>\zs1', 'tarvVersion'],
  \ ['story.tpl', 'story\.grammar<', 'tarvGrammarFile'],
  \ ['story.tpl', 'Once upon', 'tarvTemplateBody'],
  \ ['story.tpl', '<\zsnamed<home>', 'tarvKeyword'],
  \ ['story.tpl', '<named\zs<home>', 'tarvAlias'],
  \ ['story.tpl', '<named<home>\zs<village>', 'tarvToken'],
  \ ['story.tpl', ' was \zs<trait>', 'tarvToken'],
  \ ['letter.tpl', 'Write soon, \zs<friend>', 'tarvToken'],
  \ ['story.grammar', 'The grammar of', 'tarvComment'],
  \ ['story.grammar', '<tokenlist>', 'tarvTag'],
  \ ['story.grammar', '<item>\zs<village>', 'tarvToken'],
  \ ['story.grammar', 'The hero and its home', 'tarvBetween'],
  \ ['story.grammar', '^<village>', 'tarvHeading'],
  \ ['story.grammar', 'Hollowmere', 'tarvItem'],
  \ ['story.grammar', '^</village>', 'tarvHeading'],
  \ ['story.grammar', '^<creature>', 'tarvHeading'],
  \ ['story.grammar', '<item><coat>\zs <animal>', 'tarvItem'],
  \ ['fixture.tpl', '<\zsother<x>', 'tarvBadKeyword'],
  \ ['fixture.tpl', '<named<h><named\zs<x>', 'tarvAlias'],
  \ ['fixture.tpl', '<named<x>\zs<y>', 'tarvToken'],
  \ ['fixture.grammar', '<item>\zs<named', 'tarvItemCompound'],
  \ ['fixture.grammar', '^words', 'tarvBetween'],
  \ ]

" Which files are Tarv files: by content, whatever the name says.
let s:detections = [
  \ ['story.tpl', 'tarv'],
  \ ['story.grammar', 'tarv'],
  \ ['fixture.tpl', 'tarv'],
  \ ['no-extension', 'tarv'],
  \ ['other.tpl', 'smarty'],
  \ ['vue-like.tpl', 'smarty'],
  \ ]

function! s:Write(name, lines) abort
  call writefile(a:lines, a:name)
endfunction

function! s:InnermostGroup(file, pattern) abort
  execute 'silent edit ' . fnameescape(a:file)
  call cursor(1, 1)
  let l:pos = searchpos(a:pattern, 'cW')
  if l:pos == [0, 0]
    return '(pattern not found)'
  endif
  let l:stack = synstack(l:pos[0], l:pos[1])
  return empty(l:stack) ? '(none)' : synIDattr(l:stack[-1], 'name')
endfunction

call s:Write('fixture.tpl', ['<template>', '<head>', '<tarv_version>1</tarv_version>',
  \ '<grammar_file>fixture.grammar</grammar_file>', '</head>',
  \ '<body><other<x><y>> <named<h><named<x><y>>> and <h>', '</body>', '</template>'])
call s:Write('fixture.grammar', ['<grammar>', '<head>', '<tarv_version>1</tarv_version>',
  \ '</head>', '<body>', '<tokenlist>', '<item><x></item>', '</tokenlist>',
  \ '<expansionlist>', '<x>', '<item><named<x><y>></item>', '</x>', 'words',
  \ '</expansionlist>', '</body>', '</grammar>'])
call s:Write('no-extension', ['A comment line.', '<grammar>', '<head>',
  \ '<tarv_version>1</tarv_version>', '</head>'])
call s:Write('other.tpl', ['{* another template language *}', '<div>{$name}</div>'])
call s:Write('vue-like.tpl', ['<template>', '  <div>{{ name }}</div>', '</template>'])

for [s:file, s:pattern, s:wanted] in s:cases
  let s:got = s:InnermostGroup(s:file, s:pattern)
  if s:got !=# s:wanted
    call add(s:failures, printf('%s /%s/: %s, not %s', s:file, s:pattern, s:got, s:wanted))
  endif
endfor
for [s:file, s:wanted] in s:detections
  execute 'silent edit ' . fnameescape(s:file)
  if &filetype !=# s:wanted
    call add(s:failures, printf('%s: filetype "%s", not "%s"', s:file, &filetype, s:wanted))
  endif
endfor

if empty(s:failures)
  qall!
endif
call writefile(s:failures, '/dev/stderr')
cquit!
