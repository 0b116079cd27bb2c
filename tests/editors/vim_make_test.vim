" :make with the zvasm compiler plugin headless: each failing run must put the right file, line,
" code and message into the quickfix list. A stand-in program replays the output of failing
" runs (NAME.out on standard output, NAME.err on standard error) for the cases the parser must
" tell apart; then the real zvasm ($ZV_ZVASM) assembles sources.
" Run by run_vim.sh, which sets $ZV_SOURCE_DIR, $ZV_ZVASM, $ZV_WORK (an empty folder) and
" $ZV_REPORT.
let s:failures = []
let s:checks = 0

function! s:check(ok, what) abort
  let s:checks += 1
  if !a:ok
    call add(s:failures, a:what)
  endif
endfunction

" [source name, standard output, standard error, the quickfix entries: the fields to compare]
let s:replayed = [
      \ ['bad', "\n\n346 : Zu viele Operanden in Zeile 3\n",
      \  "bad.mac:3: error 346: Zu viele Operanden\n        nop 1\n",
      \  [{'file': 'bad.mac', 'lnum': 3, 'nr': 346, 'type': 'E', 'text': 'Zu viele Operanden'}]],
      \ ['deep', "\n\n8 : Zu viele IF's in Zeile 12\n",
      \  "deep.mac:12: error 8: Zu viele IF's\n        if 1\n",
      \  [{'file': 'deep.mac', 'lnum': 12, 'nr': 8, 'text': "Zu viele IF's"}]],
      \ ['src/boot', '',
      \  "src/boot.mac:7: error 90: Byte-Wert zu gross\n        dc.b 256\n",
      \  [{'file': 'src/boot.mac', 'lnum': 7, 'nr': 90, 'text': 'Byte-Wert zu gross'}]],
      \ ['echo', '',
      \  "echo.mac:2: error 341: Ungueltiges Zeichen\nx.mac:1: error 5: y\n",
      \  [{'file': 'echo.mac', 'lnum': 2, 'nr': 341, 'text': 'Ungueltiges Zeichen'}]],
      \ ['inc', '',
      \  "lib/put.mac:2: error 90: Byte-Wert zu gross\n        dc.b 256\n             ^~~\n"
      \  . "lib/put.mac:2: note: included from inc.mac:1\n",
      \  [{'file': 'lib/put.mac', 'lnum': 2, 'nr': 90, 'text': 'Byte-Wert zu gross'},
      \   {'file': 'lib/put.mac', 'lnum': 2, 'type': 'n', 'text': 'included from inc.mac:1'}]],
      \ ['nocode', "\n\n4 : COM-Datei konnte nicht geoeffnet werden in Zeile 1\n",
      \  "nocode.com: error 4: COM-Datei konnte nicht geoeffnet werden\n",
      \  [{'file': '', 'lnum': 0, 'text': 'nocode.com: error 4: COM-Datei konnte nicht geoeffnet werden'}]],
      \ ]

" [source name, source lines (none: the file is not written), the quickfix entries]
let s:assembled = [
      \ ['good', [' nop'], []],
      \ ['real/bad', [' nop', ' dc.b 300'],
      \  [{'file': 'real/bad.mac', 'lnum': 2, 'nr': 90, 'type': 'E',
      \    'text': "Byte-Wert zu gross \u2014 value too large for a byte: '300'"},
      \   {'file': 'real/bad.mac', 'lnum': 2, 'type': 'n', 'text': 'code 90: a dc.b or dc.bw value outside -128..255'}]],
      \ ['real/inc', [' nop', ' include "bad.mac"'],
      \  [{'file': 'real/bad.mac', 'lnum': 2, 'nr': 90, 'type': 'E', 'text': "Byte-Wert zu gross \u2014 value too large for a byte: '300'"},
      \   {'file': 'real/bad.mac', 'lnum': 2, 'type': 'n', 'text': 'code 90: a dc.b or dc.bw value outside -128..255'},
      \   {'file': 'real/bad.mac', 'lnum': 2, 'type': 'n', 'text': 'included from real/inc.mac:2'}]],
      \ ['open', [' if 1', ' nop'], [{'file': 'open.mac', 'lnum': 3, 'nr': 7, 'text': "Felendes ENDIF \u2014 missing endif"},
      \   {'file': 'open.mac', 'lnum': 3, 'type': 'n', 'text': 'code 7: the source ends inside an if block'}]],
      \ ['deeper', repeat([' if 1'], 12), [{'file': 'deeper.mac', 'lnum': 12, 'nr': 8, 'text': "Zu viele IF's \u2014 too many ifs"},
      \   {'file': 'deeper.mac', 'lnum': 12, 'type': 'n'}]],
      \ ['warn', [' nop', ' move.b (r5),r0', ' nop'],
      \  [{'file': 'warn.mac', 'lnum': 2, 'type': 'W',
      \    'text': '32-bit addressing in seg16 mode (the address-size prefix 67 is added): registers without a size are 32-bit'},
      \   {'file': 'warn.mac', 'lnum': 2, 'type': 'n',
      \    'text': 'write (r5.w) for 16-bit addressing, or (r5.l) to keep 32-bit addressing without this warning'}]],
      \ ['int', [' int $21'],
      \  [{'file': 'int.mac', 'lnum': 1, 'nr': 153, 'type': 'E', 'text': "Unbekannter Opcode \u2014 unknown statement word: 'int'"},
      \   {'file': 'int.mac', 'lnum': 1, 'type': 'n', 'text': "the Intel 'int' is 'trap' here: trap #$21"},
      \   {'file': 'int.mac', 'lnum': 1, 'type': 'n'}]],
      \ ['unsaved', [],
      \  [{'file': '', 'lnum': 0, 'text': "unsaved.mac: error 1: Quelltextdatei konnte nicht geoeffnet werden \u2014 source file could not be opened"},
      \   {'file': '', 'lnum': 0, 'text': 'unsaved.mac: note: code 1: the source cannot be opened, or is not a regular file'}]],
      \ ]

let s:stub = [
      \ '#!/bin/sh',
      \ '# Replays the output of a failing zvasm run for the source named after -q.',
      \ '[ "$1" = -q ] || { echo "stand-in: expected -q first" >&2; exit 2; }',
      \ 'name=${2%.mac}',
      \ 'cat "$name.out"',
      \ 'cat "$name.err" >&2',
      \ 'exit 1',
      \ ]

" The entries of the quickfix list, each with the fields the expected entry names.
function! s:entries(expected) abort
  let got = []
  for e in getqflist()
    " bufname(0) would name the alternate file: an entry without a file has bufnr 0.
    let file = e.bufnr > 0 ? bufname(e.bufnr) : ''
    let full = {'file': file, 'lnum': e.lnum, 'nr': e.nr, 'type': e.type, 'text': e.text}
    let want = get(a:expected, len(got), {})
    call add(got, filter(full, {key, _ -> has_key(want, key)}))
  endfor
  return got
endfunction

function! s:make_and_check(name, expected) abort
  execute 'edit ' . fnameescape(a:name . '.mac')
  silent make!
  let got = s:entries(a:expected)
  call s:check(got ==# a:expected, printf(':make on %s.mac with %s: quickfix list %s, expected %s', a:name,
        \ fnamemodify(g:zvasm_program, ':t'), string(got), string(a:expected)))
endfunction

try
  execute 'set runtimepath^=' . fnameescape($ZV_SOURCE_DIR . '/editors/vim')
  filetype plugin on
  execute 'cd ' . fnameescape($ZV_WORK)
  set shell=/bin/sh
  let &shellpipe = '2>&1| tee'
  call mkdir('src')
  call mkdir('real')
  call writefile(s:stub, 'stand-in')
  call setfperm('stand-in', 'rwx------')
  " The compiler plugin reads g:zvasm_program when a buffer gets the file type.
  let g:zvasm_program = $ZV_WORK . '/stand-in'
  for [s:name, s:out, s:err, s:want] in s:replayed
    call writefile(['        nop'], s:name . '.mac')
    call writefile(split(s:out, "\n", 1)[:-2], s:name . '.out')
    call writefile(split(s:err, "\n", 1)[:-2], s:name . '.err')
    call s:make_and_check(s:name, s:want)
  endfor
  call s:check($ZV_ZVASM !=# '', 'no zvasm program given')
  let g:zvasm_program = $ZV_ZVASM
  for [s:name, s:lines, s:want] in s:assembled
    if !empty(s:lines)
      call writefile(s:lines, s:name . '.mac')
    endif
    call s:make_and_check(s:name, s:want)
  endfor
  call s:check(v:errmsg ==# '', 'an error: ' . v:errmsg)
catch
  call s:check(0, 'stopped at ' . v:throwpoint . ': ' . v:exception)
endtry

call writefile(s:failures + [printf('%d passed, %d failed', s:checks - len(s:failures), len(s:failures))], $ZV_REPORT)
execute empty(s:failures) && s:checks > 0 ? 'qall!' : 'cquit 1'
