// The guard as a frame-based exception handler: on i686 a registration record linked into
// the thread's handler chain (fs:[0]); on x86_64 a small trampoline whose unwind data
// names the handler. Either way inner handlers are asked first, and a handled exception
// jumps back into ExceptionGuard::call without unwinding the frames in between.
#include "core/ExceptionGuard.h"

namespace {

struct GuardFrame
{
#if defined(__i386__)
    // Must come first: the dispatcher hands the handler the record's address.
    struct Registration
    {
        Registration* previous;
        void* handler;
    } registration;
#endif
    ExceptionGuard::Filter filter;
    void* context;
    // The handler chain when the guard was entered.
    void* chain;
    // __builtin_setjmp's buffer: frame pointer, resume address, stack pointer and spare.
    void* jump[5];
};

// The thread's chain of registered handlers, the TEB's first field (fs:[0] / gs:[0]).
// x86_64 Windows does not use it, but a dispatcher may (Wine links its nested-exception
// frames into it), so it is put back on every jump out of a dispatch.
void* readHandlerChain()
{
    void* head;
#if defined(__i386__)
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head) : : "memory");
#else
    __asm__ volatile("movq %%gs:0, %0" : "=r"(head) : : "memory");
#endif
    return head;
}

void writeHandlerChain(void* head)
{
#if defined(__i386__)
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
#else
    __asm__ volatile("movq %0, %%gs:0" : : "r"(head) : "memory");
#endif
}

} // namespace

extern "C" {

EXCEPTION_DISPOSITION __cdecl exceptionGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* contextRecord, void* dispatcherContext);

#if defined(__x86_64__)
// int exceptionGuardTrampoline(Function function, void* argument, GuardFrame* frame):
// calls function(argument) with the frame's address stored at establisher + 32, where the
// handler finds it (the establisher frame is the stack pointer after the prologue).
int exceptionGuardTrampoline(ExceptionGuard::Function function, void* argument, GuardFrame* frame);
__asm__(".text\n"
        ".globl exceptionGuardTrampoline\n"
        ".def exceptionGuardTrampoline; .scl 2; .type 32; .endef\n"
        ".seh_proc exceptionGuardTrampoline\n"
        "exceptionGuardTrampoline:\n"
        "    subq $40, %rsp\n"
        "    .seh_stackalloc 40\n"
        "    .seh_endprologue\n"
        "    .seh_handler exceptionGuardHandler, @except\n"
        "    movq %r8, 32(%rsp)\n"
        "    movq %rcx, %rax\n"
        "    movq %rdx, %rcx\n"
        "    call *%rax\n"
        "    nop\n"
        "    addq $40, %rsp\n"
        "    ret\n"
        ".seh_endproc\n");
#endif

EXCEPTION_DISPOSITION __cdecl exceptionGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* contextRecord, void* dispatcherContext)
{
    (void)dispatcherContext;
    // Unwinds started elsewhere pass through; this guard never unwinds.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
#if defined(__i386__)
    GuardFrame* frame = reinterpret_cast<GuardFrame*>(establisherFrame);
#else
    GuardFrame* frame = *reinterpret_cast<GuardFrame**>(static_cast<char*>(establisherFrame) + 32);
#endif
    EXCEPTION_POINTERS pointers = {record, contextRecord};
    if (frame->filter && frame->filter(&pointers, frame->context) == 0)
        return ExceptionContinueSearch;
    // The handlers registered inside the call, the dispatcher's and the guard's own belong
    // to frames that are being left.
    writeHandlerChain(frame->chain);
    __builtin_longjmp(frame->jump, 1);
}

} // extern "C"

__attribute__((noinline)) bool ExceptionGuard::call(Function function, void* argument, Filter filter, void* context)
{
    GuardFrame frame;
    frame.filter = filter;
    frame.context = context;
    frame.chain = readHandlerChain();
#if defined(__i386__)
    frame.registration.previous = static_cast<GuardFrame::Registration*>(frame.chain);
    frame.registration.handler = reinterpret_cast<void*>(&exceptionGuardHandler);
#endif
    if (__builtin_setjmp(frame.jump) != 0)
        return false;
#if defined(__i386__)
    writeHandlerChain(&frame.registration);
    function(argument);
    writeHandlerChain(frame.chain);
#else
    exceptionGuardTrampoline(function, argument, &frame);
#endif
    return true;
}
