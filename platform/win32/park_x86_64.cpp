// The background thread's start on 64-bit Windows; see Thread_Start in
// thread.cpp. Written in assembly because the last step must be a jump, so
// that the system's wait returns to the system's thread start and never into
// this module, which may be gone by then.
asm(R"(
    .text
    .globl Thread_Start
    .def Thread_Start; .scl 2; .type 32; .endef
    .seh_proc Thread_Start
Thread_Start:
    subq $40, %rsp                  # home space for the call, stack kept aligned
    .seh_stackalloc 40
    .seh_endprologue
    call Thread_Body                # the thread's work; returns the parked event
    addq $40, %rsp
    movq %rax, %rcx                 # the event to set
    movq $-1, %rdx                  # the current process, to wait on
    movl $-1, %r8d                  # no time limit
    movl $1, %r9d                   # alertable
    jmp *__imp_SignalObjectAndWait(%rip)
    .seh_endproc
)");
