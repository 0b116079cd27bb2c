" zvasm sources end in .mac. Vim's own rules have made such a file asm by the time this runs,
" so the file type is set, not offered with setfiletype; and since the asm plugin of some Vim
" versions leaves b:did_ftplugin behind without an undo command, that flag is cleared first so
" that the zvasm plugin loads.
autocmd BufNewFile,BufRead *.mac unlet! b:did_ftplugin | set filetype=zvasm
