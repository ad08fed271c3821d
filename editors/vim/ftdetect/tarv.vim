" SPDX-License-Identifier: MIT
" Tarv templates and grammars are told by their content: "<template>" or "<grammar>" on one
" of the first lines, and "<tarv_version>" after it. Other template languages also use the
" .tpl extension, and their files are left to them; this file is sourced after the editor's
" own detection, so a Tarv file it recognises overrides what the extension suggested.
function! s:IsTarvFile() abort
  let l:lines = getline(1, 40)
  let l:outline = match(l:lines, '<\%(template\|grammar\)>')
  return l:outline >= 0 && match(l:lines, '<tarv_version>', l:outline) >= 0
endfunction

augroup tarv_ftdetect
  autocmd!
  autocmd BufRead *.tpl,*.grammar if s:IsTarvFile() | set filetype=tarv | endif
  " A new grammar has no content to read yet; no other language claims the extension.
  autocmd BufNewFile *.grammar set filetype=tarv
  autocmd BufRead * if &filetype ==# '' && s:IsTarvFile() | set filetype=tarv | endif
augroup END
