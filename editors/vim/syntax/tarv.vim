" SPDX-License-Identifier: MIT
" Highlighting for Tarv templates and grammars. Both are tagged files: the outline's tags,
" the text between them, tokens such as <noun>, and in a template body the compound tokens
" <named<alias><target>> and <systematic<alias><target>>. Text outside the elements, and
" between items and sections, is ignored by tarv, so it shows as a comment.
if exists('b:current_syntax')
  finish
endif

syntax case match
syntax sync fromstart

" Ignored text: anything that does not start an element where one may stand.
syntax match tarvComment /[^<]\+\|</
syntax match tarvBetween /[^<]\+\|</ contained

syntax region tarvTemplate matchgroup=tarvTag start=/<template>/ end=/<\/template>/
  \ contains=tarvHead,tarvTemplateBody,tarvBetween
syntax region tarvGrammar matchgroup=tarvTag start=/<grammar>/ end=/<\/grammar>/
  \ contains=tarvHead,tarvGrammarBody,tarvBetween

syntax region tarvHead matchgroup=tarvTag start=/<head>/ end=/<\/head>/ contained
  \ contains=tarvVersion,tarvGrammarFile,tarvBetween
syntax region tarvVersion matchgroup=tarvTag start=/<tarv_version>/
  \ end=/<\/tarv_version>/ contained oneline
syntax region tarvGrammarFile matchgroup=tarvTag start=/<grammar_file>/
  \ end=/<\/grammar_file>/ contained oneline

" A template body is prose with tokens in it.
syntax region tarvTemplateBody matchgroup=tarvTag start=/<body>/ end=/<\/body>/ contained
  \ contains=tarvToken,tarvCompound
syntax match tarvToken /<[^<>]*>/ contained
syntax region tarvCompound matchgroup=tarvCompoundBracket start=/<\ze[^<>]*<[^<>]*></
  \ end=/>/ contained contains=tarvKeyword,tarvBadKeyword,tarvAlias,tarvToken,tarvCompound
syntax match tarvBadKeyword /\%(<\)\@1<=[^<>]\+\ze</ contained
syntax match tarvKeyword /\%(<\)\@1<=\%(named\|systematic\)\ze</ contained
syntax match tarvAlias /<[^<>]*>\ze</ contained

" A grammar body: the token list, then one section per token, each a heading such as
" <noun>, items, and the closing name </noun>.
syntax region tarvGrammarBody matchgroup=tarvTag start=/<body>/ end=/<\/body>/ contained
  \ contains=tarvTokenList,tarvExpansionList,tarvBetween
syntax region tarvTokenList matchgroup=tarvTag start=/<tokenlist>/ end=/<\/tokenlist>/
  \ contained contains=tarvItem,tarvBetween
syntax region tarvExpansionList matchgroup=tarvTag start=/<expansionlist>/
  \ end=/<\/expansionlist>/ contained contains=tarvSection,tarvBetween
syntax region tarvSection matchgroup=tarvHeading
  \ start=/<\z(\%(item>\)\@![^<>\/][^<>]*\)>/ end=/<\/\z1>/ contained
  \ contains=tarvItem,tarvBetween
syntax region tarvItem matchgroup=tarvTag start=/<item>/ end=/<\/item>/ contained
  \ contains=tarvToken,tarvItemCompound
" Compound tokens work in template bodies only; in an item they fail the load.
syntax match tarvItemCompound /<[^<>]*<[^<>]*><[^<>]*>>/ contained

highlight default link tarvComment Comment
highlight default link tarvBetween Comment
highlight default link tarvTag Statement
highlight default link tarvVersion Number
highlight default link tarvGrammarFile Underlined
highlight default link tarvToken Identifier
highlight default link tarvCompoundBracket Identifier
highlight default link tarvKeyword Keyword
highlight default link tarvBadKeyword Error
highlight default link tarvAlias Type
highlight default link tarvHeading Function
highlight default link tarvItem String
highlight default link tarvItemCompound Error

let b:current_syntax = 'tarv'
