// Reading the VM stack's frames: the frame below a stack index, the names of all frames, trace
// lines in which a recursion's repeated frames are written once, and the collector's roots.
#include "engine/frames.h"

#include <cstdint>
#include <string>

#include "loader/debug_info.h"
#include "memory/heap.h"
#include "state/vm_state.h"

namespace {

// Frame words name class-heap records by offset; a word that does not name a whole, aligned
// record inside the used part of the class heap is no frame word.
template <typename T>
T *recordAt(Var word) {
    const auto offset = static_cast<uint32_t>(word);
    if (offset < 4 || offset % alignof(T) != 0 || offset > classHeapUsed ||
        classHeapUsed - offset < sizeof(T)) {
        return nullptr;
    }
    return classHeapRecord<T>(offset);
}

// The longest group of frames that collapseRepeatedFrames looks for (mutual recursion of up to
// this many methods).
constexpr size_t kMaxRepeatedGroup = 8;

// One frame's name; `offset` is where its method runs (-1 when unknown).
std::string frameName(const VmFrame &frame, int32_t offset) {
    UtfString cn = className(frame.cls);
    UtfString mn = methodName(frame.cls, frame.method);
    std::string name(cn.bytes, cn.length);
    const bool lines = !frame.native && methodHasLineTable(frame.cls, frame.method);
    if (lines) {
        // As Java programmers read them: dots between packages.
        for (char &c : name) {
            if (c == '/') c = '.';
        }
    }
    name += '.';
    name.append(mn.bytes, mn.length);
    if (!lines) {
        UtfString md = methodDescriptor(frame.cls, frame.method);
        name.append(md.bytes, md.length);
        return name;
    }
    UtfString file = classSourceFile(frame.cls);
    name += '(';
    if (file.length > 0) {
        name.append(file.bytes, file.length);
    } else {
        name += "Unknown Source";
    }
    const int32_t line =
        offset >= 0 ? methodSourceLine(frame.cls, frame.method, static_cast<uint32_t>(offset)) : -1;
    if (line >= 0) name += ':' + std::to_string(line);
    name += ')';
    return name;
}

}  // namespace

bool readVmFrame(int top, VmFrame &frame) {
    if (!vmStack || top < 5 || top > vmStackPtr) return false;
    VmClass *cls = recordAt<VmClass>(vmStack[top - 1]);
    VmClassMethod *method = recordAt<VmClassMethod>(vmStack[top - 2]);
    if (!cls || !method) return false;
    // The running method is always one of its declaring class's own methods. Compared as
    // numbers: words that are no frame may make `cls` a record of something else.
    const auto table = reinterpret_cast<uintptr_t>(cls->methodTable);
    const auto at = reinterpret_cast<uintptr_t>(method);
    if (table == 0 || at < table || (at - table) % sizeof(VmClassMethod) != 0 ||
        (at - table) / sizeof(VmClassMethod) >= cls->methodCount || !method->methodInfo) {
        return false;
    }
    frame.cls = cls;
    frame.method = method;
    frame.top = top;
    frame.native = (methodAccess(method) & ACC_NATIVE) != 0;
    if (frame.native) {
        // link[3], args[n], n, method, class
        const Var n = vmStack[top - 3];
        if (n < 0 || n > top - 6) return false;
        frame.base = top - 6 - n;
        frame.valuesBegin = frame.base + 3;
        frame.valuesEnd = top - 3;
        frame.operandsBegin = frame.valuesEnd;
    } else {
        // link[3], locals[max_locals], operand stack[max_stack], method, class
        if (!method->body.code) return false;
        const int maxLocals = codeMaxLocals(method->body.code);
        const int maxStack = codeMaxStack(method->body.code);
        frame.base = top - 2 - maxStack - maxLocals - 3;
        if (frame.base < 0) return false;
        frame.valuesBegin = frame.base + 3;
        frame.operandsBegin = frame.valuesBegin + maxLocals;
        frame.valuesEnd = top - 2;
    }
    frame.entry =
        vmStack[frame.base] == 0 && vmStack[frame.base + 1] == 0 && vmStack[frame.base + 2] == 0;
    return true;
}

std::vector<std::string> vmStackFrameNames(int top, int bottom, int32_t innermostOffset) {
    std::vector<std::string> names;
    VmFrame frame;
    int32_t offset = innermostOffset;
    for (; top > bottom && readVmFrame(top, frame) && frame.base >= bottom; top = frame.base) {
        names.push_back(frameName(frame, frame.native ? -1 : offset));
        // The caller resumes after its invoke instruction: the byte before lies inside it.
        offset = frame.entry ? -1 : vmStack[frame.base] - 1;
    }
    return names;
}

// Frame words (class-heap offsets, stack indexes, code offsets) are skipped: they fall in the
// handle range and would keep unrelated dead objects alive. A caller's operand stack counts only
// up to the top its callee's link recorded; the innermost frame's, whose top lives in the
// interpreter, and that of a frame that re-entered the interpreter count whole. Words the walk
// cannot read as frames are taken one by one.
void markVmStackRoots() {
    int top = vmStackPtr;
    int callerStackTop = -1;
    VmFrame frame;
    while (top > 0 && readVmFrame(top, frame)) {
        int end = frame.valuesEnd;
        if (!frame.native && callerStackTop >= frame.operandsBegin && callerStackTop <= end)
            end = callerStackTop;
        for (int i = frame.valuesBegin; i < end; i++) markObject(static_cast<uint32_t>(vmStack[i]));
        // The link keeps the caller's stack top as a byte offset.
        callerStackTop = frame.entry ? -1 : vmStack[frame.base + 2] / static_cast<int>(sizeof(Var));
        top = frame.base;
    }
    for (int i = 0; i < top; i++) markObject(static_cast<uint32_t>(vmStack[i]));
}

std::vector<std::string> collapseRepeatedFrames(const std::vector<std::string> &names) {
    std::vector<std::string> lines;
    const size_t n = names.size();
    auto sameGroup = [&](size_t a, size_t b, size_t length) {
        for (size_t k = 0; k < length; k++) {
            if (names[a + k] != names[b + k]) return false;
        }
        return true;
    };
    size_t i = 0;
    while (i < n) {
        // The group length that saves the most lines here; the shorter one on a tie.
        size_t bestLength = 0;
        size_t bestCopies = 0;
        size_t bestSaved = 0;
        for (size_t length = 1; length <= kMaxRepeatedGroup && i + 2 * length <= n; length++) {
            size_t copies = 1;
            while (i + (copies + 1) * length <= n && sameGroup(i, i + copies * length, length)) {
                copies++;
            }
            // The group once and one counting line stand for all its copies.
            if (copies * length <= length + 1) continue;
            const size_t saved = copies * length - (length + 1);
            if (saved > bestSaved) {
                bestLength = length;
                bestCopies = copies;
                bestSaved = saved;
            }
        }
        if (bestLength == 0) {
            lines.push_back("  at " + names[i]);
            i++;
            continue;
        }
        for (size_t k = 0; k < bestLength; k++) lines.push_back("  at " + names[i + k]);
        const std::string what = bestLength == 1 ? "frame" : std::to_string(bestLength) + " frames";
        const std::string times =
            bestCopies == 2 ? "1 more time" : std::to_string(bestCopies - 1) + " more times";
        lines.push_back("  ... the same " + what + " " + times);
        i += bestLength * bestCopies;
    }
    return lines;
}
