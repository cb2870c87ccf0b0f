// The background thread's start on 32-bit Windows; see Thread_Start in
// thread.cpp. Written in assembly because the last step must be a jump, so
// that the system's wait returns to the system's thread start and never into
// this module, which may be gone by then.
asm(R"(
    .text
    .globl _Thread_Start@4
_Thread_Start@4:
    pushl 4(%esp)                   # the thread's argument
    call _Thread_Body               # the thread's work; returns the parked event
    addl $4, %esp
    popl %ecx                       # the system's return address
    popl %edx                       # the argument, removed as __stdcall does
    pushl $1                        # alertable
    pushl $-1                       # no time limit
    pushl $-1                       # the current process, to wait on
    pushl %eax                      # the event to set
    pushl %ecx
    jmp *__imp__SignalObjectAndWait@16
)");
