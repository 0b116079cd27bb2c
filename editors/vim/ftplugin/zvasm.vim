" Vim filetype plugin for zvasm sources: ';' comments, '@' as a name character, and the zvasm
" compiler, so that :make assembles the file and fills the quickfix list.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:; commentstring=;\ %s
setlocal iskeyword+=@-@
compiler zvasm

let b:undo_ftplugin = 'setlocal comments< commentstring< iskeyword< makeprg< errorformat<'
      \ . ' | unlet! b:current_compiler'
