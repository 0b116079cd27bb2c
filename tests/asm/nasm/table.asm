; NASM's reading of examples/table.mac (wide = 1, entries = 8).
header: db 'ZVT1'                       ; dc.l_: most significant byte first
        db 0, 2, 0, 8                   ; dc.w_ 2,entries
        db 0, 0, 0, squares - header    ; dc.l_ squares
        align 16, db 0
squares:
        dd 0, 1, 4, 9, 16, 25, 36, 49
messages:
        dw m_ok - messages, m_err - messages
m_ok:   db "ok", 0
m_err:  db "error", 0
        align 4, db 0xff
