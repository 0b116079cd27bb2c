; NASM's reading of examples/demo.mac.
        bits 16
start:  db "ZVASM demo", 13, 10, 0
        align 2, db 0
table:  dw start, table, 0xb800
        dd 0x61626364                   ; dc.l 'abcd': the constant's value, little-endian
        db 'abcd'                       ; dc.l_ 'abcd'
        db 3, 6                         ; version, version*2
        times 4 db 0xff
        dw (end - table) / 2
table2: db 1, 2, 3
inner:  db inner - table2
here:   dw here, 0xb800
end:
