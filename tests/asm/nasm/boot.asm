; NASM's reading of examples/boot.mac (the sector is loaded at 0x7c00).
        bits 16
start:  mov ax, 0
        mov ds, ax
        mov si, 0x7c00 + message
        mov ah, 0x0e
        mov bh, 0
next:   lodsb
        test al, al
        je done
        int 0x10
        jmp short next
done:   hlt
        jmp short done
message:
        db "Hello from zvasm", 13, 10, 0
        times 510 - ($ - $$) db 0
        db 0x55, 0xaa
