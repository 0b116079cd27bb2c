" Vim compiler file for zvasm: :make assembles the current file quietly (zvasm -q) and reads the
" diagnostic that zvasm writes to standard error when a run fails:
"   NAME.mac:LINE: error CODE: MESSAGE      then the source line as read, and a caret line
"   NAME.mac:LINE: warning: TEXT            the same, for a warning (the run goes on)
"   NAME.mac:LINE: note: TEXT               a hint on the error or warning before it
"   NAME.com: error CODE: MESSAGE           a file that could not be opened or created
" The program is 'zvasm' from PATH unless g:zvasm_program names another, such as build/zvasm.
if exists('current_compiler')
  finish
endif
let current_compiler = 'zvasm'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

let s:program = get(g:, 'zvasm_program', 'zvasm')
if s:program !~# '^[-+./0-9A-Za-z_~]\+$'
  let s:program = shellescape(s:program)
endif
execute 'CompilerSet makeprg=' . escape(s:program . ' -q %:S', ' \|"')
unlet s:program

" A line error becomes an entry with file, line and code, a warning one with file and line. The
" source line after it closes the entry and is passed over, whatever it holds (the end pattern
" comes first so that a source line which looks like a diagnostic is not read as one). A note is
" an entry of type 'n' at its line. A file error and its notes are listed as messages without a
" place: there is no line to jump to. The report line, the caret line and all other output are
" left out.
CompilerSet errorformat=%-Z%.%#,%E%f:%l:\ error\ %n:\ %m,%W%f:%l:\ warning:\ %m,%f:%l:\ %tote:\ %m,
      \%+G%*[^:]:\ error\ %.%#,%+G%*[^:]:\ note:\ %.%#,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
