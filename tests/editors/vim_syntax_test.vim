" The Vim files headless: file-type detection, the syntax file and the compiler plugin load
" without error, and synIDattr(synID(...)) gives the group of the highlight table at each place.
" Run by run_vim.sh, which sets $ZV_SOURCE_DIR and $ZV_REPORT; failures go to the report, one a line.
let s:source_dir = $ZV_SOURCE_DIR
let s:failures = []
let s:checks = 0

function! s:check(ok, what) abort
  let s:checks += 1
  if !a:ok
    call add(s:failures, a:what)
  endif
endfunction

function! s:nth_index(text, part, n) abort
  let at = -1
  for i in range(a:n)
    let at = stridx(a:text, a:part, at + 1)
    if at < 0
      return -1
    endif
  endfor
  return at
endfunction

" Checks every character of the row's text; returns '' or what is wrong.
function! s:check_row(holds, text, occurrence, group) abort
  let lnum = search('\V' . escape(a:holds, '\'), 'cnw')
  let start = lnum > 0 ? s:nth_index(getline(lnum), a:text, a:occurrence) : -1
  if start < 0
    return 'not found'
  endif
  for col in range(start + 1, start + len(a:text))
    let got = synIDattr(synID(lnum, col, 1), 'name')
    if got !=# a:group
      return printf('line %d column %d has "%s", expected "%s"', lnum, col, got, a:group)
    endif
  endfor
  return ''
endfunction

try
  execute 'set runtimepath^=' . fnameescape(s:source_dir . '/editors/vim')
  filetype plugin on
  syntax on
  let s:rows = json_decode(join(readfile(s:source_dir . '/tests/editors/highlight_cases.json'), "\n"))[1:]
  let s:current = ''
  for [s:file, s:holds, s:text, s:occurrence, s:group, s:scope] in s:rows
    if s:file !=# s:current
      let s:current = s:file
      execute 'edit ' . fnameescape(s:source_dir . '/' . s:file)
      for [s:what, s:got, s:want] in [['filetype', &filetype, 'zvasm'],
            \ ['syntax', get(b:, 'current_syntax', ''), 'zvasm'],
            \ ['compiler', get(b:, 'current_compiler', ''), 'zvasm'],
            \ ['comment string', &commentstring, '; %s']]
        call s:check(s:got ==# s:want, printf('%s: %s is "%s", expected "%s"', s:file, s:what, s:got, s:want))
      endfor
    endif
    let s:problem = s:check_row(s:holds, s:text, s:occurrence, s:group)
    call s:check(s:problem ==# '', printf('%s: "%s" (%d) in the line holding "%s": %s', s:file, s:text,
          \ s:occurrence, s:holds, s:problem))
  endfor
  call s:check(&makeprg =~# '^zvasm -q ', 'makeprg is "' . &makeprg . '", expected zvasm -q and the file')
  call s:check(v:errmsg ==# '', 'an error while loading: ' . v:errmsg)
catch
  call s:check(0, 'stopped at ' . v:throwpoint . ': ' . v:exception)
endtry

call writefile(s:failures + [printf('%d passed, %d failed', s:checks - len(s:failures), len(s:failures))], $ZV_REPORT)
execute empty(s:failures) && s:checks > 0 ? 'qall!' : 'cquit 1'
