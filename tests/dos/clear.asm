; CLEAR.COM: blanks the screen (grey on black) and puts the cursor at the
; top left of page 0, with the BIOS alone, as CLS would; for DOSBox-X, whose
; own CLS now and then brings the emulator down. An 8086's instructions only.

        cpu     8086
        org     100h

        mov     ax, 0600h               ; scroll the whole window: blank it
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h                 ; the cursor to row 0, column 0
        xor     bx, bx
        cwd
        int     10h
        ret
