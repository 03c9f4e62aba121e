/* uint32_t __cdecl ProbeStackCleanup(const void* function, const uint32_t* args,
 *                                    uint32_t count, uint32_t* resultOut);
 * Pushes count arguments (args[0] last, so it is the first argument), calls
 * function, stores its EAX through resultOut and returns how many bytes of
 * arguments the function itself removed from the stack. */
    .intel_syntax noprefix
    .text
    .globl _ProbeStackCleanup
_ProbeStackCleanup:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    mov esi, [ebp + 12]
    mov ecx, [ebp + 16]
1:
    test ecx, ecx
    jz 2f
    dec ecx
    push dword ptr [esi + ecx * 4]
    jmp 1b
2:
    mov edi, esp              /* ESP with the arguments pushed; EDI survives the call */
    call dword ptr [ebp + 8]
    mov ecx, esp
    sub ecx, edi              /* bytes the callee removed */
    mov edx, [ebp + 20]
    test edx, edx
    jz 3f
    mov [edx], eax
3:
    mov eax, ecx
    lea esp, [ebp - 12]
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
