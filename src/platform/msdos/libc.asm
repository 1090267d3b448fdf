; The C library's few routines the compiler calls on its own, in the
; program's one segment. Assembled as part of start.asm (its %include).

memcpy:
memmove:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     ecx, [esp + 20]
        mov     eax, edi
        cmp     di, si
        jbe     .up
        add     si, cx                  ; overlapping, destination above: back to front
        dec     si
        add     di, cx
        dec     di
        std
        rep     movsb
        cld
        jmp     .done
.up:    rep     movsb
.done:  pop     edi
        pop     esi
        o32 ret

memset:
        push    edi
        mov     edi, [esp + 8]
        mov     al, [esp + 12]
        mov     ecx, [esp + 16]
        mov     edx, edi
        rep     stosb
        mov     eax, edx
        pop     edi
        o32 ret

memcmp:
        push    esi
        push    edi
        mov     esi, [esp + 12]
        mov     edi, [esp + 16]
        mov     ecx, [esp + 20]
        xor     eax, eax
        jcxz    .done
        repe    cmpsb
        je      .done
        mov     al, [si - 1]
        movzx   edx, byte [di - 1]
        sub     eax, edx
.done:  pop     edi
        pop     esi
        o32 ret

strlen:
        mov     edx, 0FFFFh
        jmp     strnlen.go
strnlen:
        mov     edx, [esp + 8]
.go:    push    edi
        mov     edi, [esp + 8]
        xor     eax, eax
.next:  cmp     eax, edx
        jae     .done
        cmp     byte [di], 0
        je      .done
        inc     di
        inc     eax
        jmp     .next
.done:  pop     edi
        o32 ret
