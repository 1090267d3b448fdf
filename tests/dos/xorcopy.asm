; XORCOPY.COM SOURCE TARGET: copies every file of directory SOURCE into
; directory TARGET, 16 KB at a time, each byte XORed with a key on the way
; (a word at a time, as a plain real-mode program does): what the installer's
; own copy of its entries is measured against. One run for all the files,
; so that the time between two CLOCK.COM runs is the copying alone. Exit
; code 0, or 1 when a file cannot be opened, made or written.

        cpu     386
        org     100h

Chunk   equ     16384

        mov     si, 81h
        mov     di, source
        call    dirName
        mov     [sourceEnd], di
        mov     di, target
        call    dirName
        mov     [targetEnd], di
        mov     ah, 1Ah                 ; the search's record
        mov     dx, found
        int     21h
        mov     di, [sourceEnd]
        mov     dword [di], '*.*'
        mov     ah, 4Eh
        xor     cx, cx                  ; plain files
        mov     dx, source
        int     21h
        jc      done                    ; an empty directory
.file:  call    copyFound
        jc      fail
        mov     ah, 4Fh
        int     21h
        jnc     .file
done:   mov     ax, 4C00h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

; Copies the file the search found from SOURCE into TARGET; carry set when
; DOS refuses.
copyFound:
        mov     si, found + 1Eh
        mov     di, [sourceEnd]
        call    append
        mov     si, found + 1Eh
        mov     di, [targetEnd]
        call    append
        mov     ax, 3D00h               ; the source, for reading
        mov     dx, source
        int     21h
        jc      .out
        mov     [in_], ax
        mov     ah, 3Ch                 ; the target, made afresh
        xor     cx, cx
        mov     dx, target
        int     21h
        jc      .out
        mov     [out_], ax
.chunk: mov     ah, 3Fh
        mov     bx, [in_]
        mov     cx, Chunk
        mov     dx, buffer
        int     21h
        jc      .out
        test    ax, ax
        jz      .close
        push    ax
        mov     cx, ax
        inc     cx
        shr     cx, 1
        mov     si, buffer
        mov     di, si
        mov     dx, 5A5Ah
.xor:   lodsw
        xor     ax, dx
        stosw
        loop    .xor
        pop     cx
        mov     ah, 40h
        mov     bx, [out_]
        mov     dx, buffer
        int     21h
        jc      .out
        jmp     .chunk
.close: mov     ah, 3Eh
        mov     bx, [out_]
        int     21h
        mov     ah, 3Eh
        mov     bx, [in_]
        int     21h
        clc
.out:   ret

; Copies the next word of the command tail at SI to DI with a backslash
; after it; DI ends after the backslash, SI after the word.
dirName:
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  stosb
        lodsb
        cmp     al, ' '
        ja      .copy
        mov     al, '\'
        stosb
        ret

; Copies the zero-ended text at SI to DI, the zero included.
append: lodsb
        stosb
        test    al, al
        jnz     append
        ret

in_     dw      0
out_    dw      0
sourceEnd dw    0
targetEnd dw    0
found   times 43 db 0
source  times 80 db 0
target  times 80 db 0

        align   4
buffer:
