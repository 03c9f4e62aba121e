/* uint64_t ProbeStackCleanup(const void* function, const uint64_t* args,
 *                            uint64_t count, uint64_t* resultOut);
 * The x64 form of the probe: calls function with count arguments in the one
 * x64 convention (the first four in RCX, RDX, R8, R9, the rest on the stack
 * above 32 bytes of shadow space), stores its RAX through resultOut and
 * returns the bytes by which the call moved RSP, which must be 0, or
 * 0xBAD when the callee did not keep a register it must preserve (RBX, RBP,
 * RSI, RDI, R12 to R15). At most 8 arguments. */
    .intel_syntax noprefix
    .text
    .globl ProbeStackCleanup
    .def ProbeStackCleanup; .scl 2; .type 32; .endef
    .seh_proc ProbeStackCleanup
ProbeStackCleanup:
    push rbp
    .seh_pushreg rbp
    push rbx
    .seh_pushreg rbx
    push rsi
    .seh_pushreg rsi
    push rdi
    .seh_pushreg rdi
    push r12
    .seh_pushreg r12
    push r13
    .seh_pushreg r13
    push r14
    .seh_pushreg r14
    push r15
    .seh_pushreg r15
    /* 8 pushes and the return address leave RSP 8 bytes off alignment; the
     * frame (shadow space, four stack arguments, the saved resultOut and 8
     * bytes of padding) brings it back. */
    sub rsp, 88
    .seh_stackalloc 88
    .seh_endprologue
    mov [rsp + 72], r9             /* resultOut */
    mov rax, rcx                   /* function */
    mov r10, rdx                   /* args */
    /* Stack arguments 5 to 8: zero unless the count says otherwise. */
    xor r11, r11
    mov [rsp + 32], r11
    mov [rsp + 40], r11
    mov [rsp + 48], r11
    mov [rsp + 56], r11
    cmp r8, 5
    jb 1f
    mov r11, [r10 + 32]
    mov [rsp + 32], r11
    cmp r8, 6
    jb 1f
    mov r11, [r10 + 40]
    mov [rsp + 40], r11
    cmp r8, 7
    jb 1f
    mov r11, [r10 + 48]
    mov [rsp + 48], r11
    cmp r8, 8
    jb 1f
    mov r11, [r10 + 56]
    mov [rsp + 56], r11
1:
    /* Register arguments: unused ones are 0 too. */
    xor ecx, ecx
    xor edx, edx
    xor r9d, r9d
    mov r11, r8
    xor r8d, r8d
    test r11, r11
    jz 2f
    mov rcx, [r10]
    cmp r11, 2
    jb 2f
    mov rdx, [r10 + 8]
    cmp r11, 3
    jb 2f
    mov r8, [r10 + 16]
    cmp r11, 4
    jb 2f
    mov r9, [r10 + 24]
2:
    /* Known values in the registers the callee must keep; RSP itself in RBP. */
    mov rbp, rsp
    movabs rbx, 0x1111111111111111
    movabs rsi, 0x2222222222222222
    movabs rdi, 0x3333333333333333
    movabs r12, 0x4444444444444444
    movabs r13, 0x5555555555555555
    movabs r14, 0x6666666666666666
    movabs r15, 0x7777777777777777
    call rax
    mov rcx, rsp
    sub rcx, rbp                   /* how far the call moved RSP */
    mov rsp, rbp
    movabs r10, 0x1111111111111111
    cmp rbx, r10
    jne 4f
    movabs r10, 0x2222222222222222
    cmp rsi, r10
    jne 4f
    movabs r10, 0x3333333333333333
    cmp rdi, r10
    jne 4f
    movabs r10, 0x4444444444444444
    cmp r12, r10
    jne 4f
    movabs r10, 0x5555555555555555
    cmp r13, r10
    jne 4f
    movabs r10, 0x6666666666666666
    cmp r14, r10
    jne 4f
    movabs r10, 0x7777777777777777
    cmp r15, r10
    jne 4f
    jmp 5f
4:
    mov ecx, 0xBAD
5:
    mov rdx, [rsp + 72]
    test rdx, rdx
    jz 6f
    mov [rdx], rax
6:
    mov rax, rcx
    add rsp, 88
    pop r15
    pop r14
    pop r13
    pop r12
    pop rdi
    pop rsi
    pop rbx
    pop rbp
    ret
    .seh_endproc
