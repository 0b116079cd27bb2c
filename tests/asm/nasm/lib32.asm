; NASM's reading of examples/lib32.mac, written from what each statement means.
        bits 32
strlen: mov ecx, -1
        mov al, 0
        repne scasb
        not ecx
        dec ecx
        mov eax, ecx
        ret
memcpy: rep movsb
        ret
sum:    mov eax, 0
.add:   add eax, [esi]
        add esi, strict dword 4         ; outside the quick form the immediate keeps its width
        loop .add
        ret
fact:   cmp ecx, byte 1
        ja .recurse
        mov eax, 1
        ret
.recurse:
        push ecx
        dec ecx
        call fact
        pop ecx
        mul ecx
        ret
