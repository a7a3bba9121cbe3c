// Type inference over a method's code, as a classic inference verifier does it: a frame of slot
// types is carried along straight-line code and merged into a stored frame at every jump
// target until nothing changes. Reference types are class names or array descriptors; two
// classes merge to their common superclass when both have loaded, else to "some reference",
// whose uses are left to the instruction loop's run-time tests.
#include "engine/verifier_types.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/opcodes.h"
#include "engine/verifier.h"
#include "loader/methods.h"
#include "state/vm_state.h"

namespace {

const char *const kMnemonics[] = {
#define MIVO_OPCODE_NAME(mnemonic, handler) #mnemonic,
    MIVO_OPCODES(MIVO_OPCODE_NAME)
#undef MIVO_OPCODE_NAME
};

// A slot's type: the kind in the low three bits, then the made flag (kRef only), above them the
// class name's number (a reference) or the offset of the `new` that made the object (an
// uninitialised one).
using Type = uint32_t;
enum Kind : uint32_t {
    kTop = 0,  // no usable value: never set, or of different kinds on different paths
    kInt = 1,
    kFloat = 2,
    kNull = 3,
    kRef = 4,
    kUninit = 5,      // made by the `new` at the offset it carries, constructor not yet run
    kUninitThis = 6,  // `this` in a constructor before it has called its superclass's
    kThis = 7,        // the receiver the method was called with, of the class it carries
};
constexpr Type makeType(Kind k, uint32_t data = 0) {
    return k | (data << 4);
}
inline Kind kindOf(Type t) {
    return static_cast<Kind>(t & 7u);
}
inline uint32_t dataOf(Type t) {
    return t >> 4;
}
// A reference this method made itself (`new` once its constructor has run, or a new array),
// of exactly the class or array type it carries, or null where a path brought null. Only the
// method's own locals and stack hold it, so it stays what it was made as; a merge with any
// other reference drops the flag.
constexpr uint32_t kMadeFlag = 8;
constexpr Type makeMade(uint32_t name) {
    return kRef | kMadeFlag | (name << 4);
}
inline bool isMade(Type t) {
    return kindOf(t) == kRef && (t & kMadeFlag);
}

// Name numbers that every check has: 0 is a reference of a class not known here.
constexpr uint32_t kAnyRef = 0, kObjectName = 1, kStringName = 2;

// Whether a value may be used as a class or array type. kUnknown: it depends on a class that has
// not loaded; the check lets it pass and the instruction loop's run-time tests decide.
enum Fit { kFits, kDoesNotFit, kUnknown };

std::string_view view(UtfString s) {
    return std::string_view(s.bytes ? s.bytes : "", s.bytes ? s.length : 0);
}

bool isPrimitiveLetter(char c) {
    return c == 'Z' || c == 'B' || c == 'C' || c == 'S' || c == 'I' || c == 'F' || c == 'J' ||
           c == 'D';
}

// Length of the field descriptor at the start of `d` (0 when there is none).
size_t fieldDescriptorLength(std::string_view d) {
    size_t i = 0;
    while (i < d.size() && d[i] == '[') i++;
    if (i == d.size()) return 0;
    if (isPrimitiveLetter(d[i])) return i + 1;
    if (d[i] != 'L') return 0;
    size_t end = d.find(';', i);
    if (end == std::string_view::npos || end == i + 1) return 0;
    return end + 1;
}

struct TypeChecker {
    VmClass *cls;
    const VmClassMethod *method;
    const uint8_t *code;
    uint32_t length;
    uint32_t maxLocals, frameWords;
    std::string why;

    // Class names and array descriptors met, by number.
    std::vector<std::string> names;
    std::vector<VmClass *> loadedOf;  // the loaded class of each name, once looked up
    std::vector<uint8_t> lookedUp;

    // Frames kept at jump targets: `targetSlot` gives each offset's frame (or -1), whose slots
    // are locals then stack, and whose height lies in `heights`.
    std::vector<int32_t> targetSlot;
    std::vector<Type> frames;
    std::vector<int32_t> heights;
    std::vector<uint32_t> work;
    std::vector<uint8_t> queued;
    std::vector<uint8_t> isTarget;  // the frame is merged there, whichever way it is reached

    // The frame being carried along.
    std::vector<Type> cur;
    uint32_t sp = 0;  // operand-stack height

    std::vector<std::string_view> paramScratch;  // a call's parameter descriptors

    // Offsets of the constants, walked once when the table keeps resolutions in place of them.
    std::vector<uint32_t> constantOffsets;

    // When asked for: at each getfield, putfield and invoke with a receiver, whether its object
    // was the method's receiver on every walk through it (kReceiverUse), an object the method
    // made of a class whose layout holds the field (kMadeUse), or neither (kOtherUse).
    std::vector<uint8_t> *objectUses = nullptr;
    void noteObject(uint32_t pos, Type object, uint32_t fieldOwner = kAnyRef) {
        if (!objectUses) return;
        uint8_t seen = kOtherUse;
        if (kindOf(object) == kThis) {
            seen = kReceiverUse;
        } else if (isMade(object) && fieldOwner != kAnyRef &&
                   extendsOrIs(dataOf(object), fieldOwner)) {
            seen = kMadeUse;
        }
        noteUse(pos, seen);
    }
    // At an array instruction: whether its array was one the method made (or null) on every walk
    // through it. The instruction's own check has already held the array's type to its element
    // kind, so a made array needs no type test at run time.
    void noteArray(uint32_t pos, Type array) {
        if (objectUses) noteUse(pos, isMade(array) ? kMadeUse : kOtherUse);
    }
    void noteUse(uint32_t pos, uint8_t seen) {
        uint8_t &use = (*objectUses)[pos];
        use = use == 0 || use == seen ? seen : kOtherUse;
    }

    // When asked for: the type of local `captureSlot` where the instruction at `captureAt`
    // starts, merged over every walk through it.
    int64_t captureAt = -1;
    uint32_t captureSlot = 0;
    bool captured = false;
    Type capturedType = kTop;
    // When asked for: local `overrideSlot`, wherever the walk has it as null at `overrideAt`,
    // taken there as what a debugger's change would put there: an object or array of exactly the
    // class or array type `overrideName`, or a reference of any class when that is empty.
    int64_t overrideAt = -1;
    uint32_t overrideSlot = 0;
    std::string_view overrideName;

    // --- names and classes --------------------------------------------------------------------

    uint32_t intern(std::string_view name) {
        for (uint32_t i = 1; i < names.size(); i++) {
            if (names[i] == name) return i;
        }
        names.emplace_back(name);
        loadedOf.push_back(nullptr);
        lookedUp.push_back(0);
        return static_cast<uint32_t>(names.size() - 1);
    }

    // The class a name stands for when it has loaded, found as getClass finds it but without
    // loading anything.
    VmClass *loaded(uint32_t name) {
        if (name == kAnyRef || names[name][0] == '[') return nullptr;
        if (!lookedUp[name]) {
            lookedUp[name] = 1;
            UtfString u{names[name].data(), static_cast<uint32_t>(names[name].size())};
            for (VmClass *c = classHashList[classBucket(u)]; c; c = c->hashNext) {
                if (utfEquals(className(c), u)) {
                    if (c->loaded == kLoaded) loadedOf[name] = c;
                    break;
                }
            }
        }
        return loadedOf[name];
    }

    // Whether every object of class `s` holds the instance fields of class `t`: the same class,
    // or a loaded class that descends from it. Interfaces and the root class hold none.
    bool extendsOrIs(uint32_t s, uint32_t t) {
        if (s == kAnyRef || t == kAnyRef || isArrayName(names[s]) || isArrayName(names[t]))
            return false;
        if (s == t) return true;
        return hasAncestorNamed(loaded(s), t);
    }

    // Whether the class `c` (null: one not loaded) descends from the class named `name`.
    bool hasAncestorNamed(VmClass *c, uint32_t name) {
        for (uint16_t i = 0; c && i < c->ancestorCount; i++) {
            if (view(className(c->ancestors[i])) == names[name]) return true;
        }
        return false;
    }

    bool isRootName(uint32_t name) {
        if (name == kObjectName) return true;
        VmClass *c = loaded(name);
        return c && c->ancestorCount == 0;
    }

    static bool isArrayName(const std::string &n) { return !n.empty() && n[0] == '['; }

    // The element type of an array name, as a name when it is a reference.
    uint32_t elementName(uint32_t array) {
        std::string_view e = std::string_view(names[array]).substr(1);
        if (e[0] == 'L') return intern(e.substr(1, e.size() - 2));
        return intern(e);
    }

    // The descriptor of a reference type's name, as an array descriptor holds it.
    std::string descriptorOf(uint32_t name) {
        const std::string &n = names[name];
        return isArrayName(n) ? n : "L" + n + ";";
    }

    // Whether a value of class or array `s` may be used as `t`. Interfaces are taken as the root
    // class, as the JVM's verifier takes them; what depends on a class not yet loaded is unknown.
    Fit nameFits(uint32_t s, uint32_t t) {
        if (s == t) return kFits;
        if (s == kAnyRef) return kUnknown;
        const std::string &sn = names[s], &tn = names[t];
        const bool sArray = isArrayName(sn), tArray = isArrayName(tn);
        if (tArray) {
            if (!sArray) return kDoesNotFit;  // no class is an array
            const bool sRefs = sn[1] == 'L' || sn[1] == '[';
            const bool tRefs = tn[1] == 'L' || tn[1] == '[';
            if (!sRefs || !tRefs) return kDoesNotFit;  // equal primitive arrays met above
            return nameFits(elementName(s), elementName(t));
        }
        if (isRootName(t)) return kFits;
        VmClass *target = loaded(t);
        if (target && (classAccess(target) & ACC_INTERFACE)) return kFits;
        if (sArray) return target ? kDoesNotFit : kUnknown;
        VmClass *source = loaded(s);
        if (!source) return kUnknown;
        if (hasAncestorNamed(source, t)) return kFits;
        // A class not loaded yet may still be an interface that `source` implements.
        return target ? kDoesNotFit : kUnknown;
    }

    Fit fits(Type s, uint32_t t) {
        switch (kindOf(s)) {
            case kNull:
                return kFits;
            case kRef:
            case kThis:
                return nameFits(dataOf(s), t);
            default:
                return kDoesNotFit;
        }
    }

    uint32_t mergeNames(uint32_t a, uint32_t b) {
        if (a == b) return a;
        if (a == kAnyRef || b == kAnyRef) return kAnyRef;
        const bool aArray = isArrayName(names[a]), bArray = isArrayName(names[b]);
        if (aArray && bArray) {
            const char ea = names[a][1], eb = names[b][1];
            const bool aRefs = ea == 'L' || ea == '[', bRefs = eb == 'L' || eb == '[';
            if (!aRefs || !bRefs) return kObjectName;
            uint32_t m = mergeNames(elementName(a), elementName(b));
            if (m == kAnyRef) return kAnyRef;
            return intern("[" + descriptorOf(m));
        }
        if (aArray || bArray) return kObjectName;
        if (isRootName(a)) return a;
        if (isRootName(b)) return b;
        VmClass *ca = loaded(a), *cb = loaded(b);
        if (ca && cb) {
            // The nearest class on a's line, a itself first, that b is or descends from.
            for (int level = ca->ancestorCount; level >= 0; level--) {
                VmClass *x = level == ca->ancestorCount ? ca : ca->ancestors[level];
                bool shared = x == cb;
                for (uint16_t i = 0; !shared && i < cb->ancestorCount; i++)
                    shared = cb->ancestors[i] == x;
                if (shared) return intern(view(className(x)));
            }
            return kObjectName;
        }
        // One of them an ancestor of the other, which has loaded.
        if (hasAncestorNamed(ca, b)) return b;
        if (hasAncestorNamed(cb, a)) return a;
        return kAnyRef;
    }

    Type merge(Type a, Type b) {
        if (a == b) return a;
        // The receiver met with anything else is only some object of its class.
        if (kindOf(a) == kThis) a = makeType(kRef, dataOf(a));
        if (kindOf(b) == kThis) b = makeType(kRef, dataOf(b));
        if (a == b) return a;
        const Kind ka = kindOf(a), kb = kindOf(b);
        if (ka == kNull && kb == kRef) return b;
        if (kb == kNull && ka == kRef) return a;
        if (ka == kRef && kb == kRef) return makeType(kRef, mergeNames(dataOf(a), dataOf(b)));
        return kTop;
    }

    // The type of a field descriptor, or kTop for one that is no 32-bit value (J, D, V or
    // malformed).
    Type typeOfDescriptor(std::string_view d) {
        if (d.empty() || fieldDescriptorLength(d) != d.size()) return kTop;
        switch (d[0]) {
            case 'Z':
            case 'B':
            case 'C':
            case 'S':
            case 'I':
                return makeType(kInt);
            case 'F':
                return makeType(kFloat);
            case 'L':
                return makeType(kRef, intern(d.substr(1, d.size() - 2)));
            case '[':
                return makeType(kRef, intern(d));
            default:
                return kTop;
        }
    }

    // --- describing values ----------------------------------------------------------------------

    static std::string withArticle(const std::string &noun) {
        const char c = noun.empty() ? 'x' : noun[0];
        const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
        return (vowel ? "an " : "a ") + noun;
    }

    // An array descriptor as Java writes the type: "byte[]", "java/lang/String[][]".
    static std::string javaArrayName(std::string_view d) {
        size_t dims = 0;
        while (dims < d.size() && d[dims] == '[') dims++;
        std::string base;
        switch (dims < d.size() ? d[dims] : '?') {
            case 'Z':
                base = "boolean";
                break;
            case 'B':
                base = "byte";
                break;
            case 'C':
                base = "char";
                break;
            case 'S':
                base = "short";
                break;
            case 'I':
                base = "int";
                break;
            case 'F':
                base = "float";
                break;
            case 'J':
                base = "long";
                break;
            case 'D':
                base = "double";
                break;
            case 'L':
                base = std::string(d.substr(dims + 1, d.size() - dims - 2));
                break;
            default:
                base = std::string(d);
                break;
        }
        for (size_t i = 0; i < dims; i++) base += "[]";
        return base;
    }

    std::string describe(Type t) {
        switch (kindOf(t)) {
            case kInt:
                return "an int";
            case kFloat:
                return "a float";
            case kNull:
                return "null";
            case kRef:
            case kThis: {
                if (dataOf(t) == kAnyRef) return "a reference";
                const std::string &n = names[dataOf(t)];
                if (isArrayName(n)) return withArticle(javaArrayName(n));
                return "an object of class " + n;
            }
            case kUninit:
                return "an object of class " + std::string(view(newClassName(dataOf(t)))) +
                       " before its constructor has run";
            case kUninitThis:
                return "this before the superclass constructor has run";
            default:
                return "no usable value";
        }
    }

    // What a slot of descriptor type `want` is called in a sentence.
    std::string describeWanted(Type want) {
        switch (kindOf(want)) {
            case kInt:
                return "an int";
            case kFloat:
                return "a float";
            case kRef: {
                const std::string &n = names[dataOf(want)];
                if (isArrayName(n)) return withArticle(javaArrayName(n));
                return "an object of class " + n;
            }
            default:
                return "a value";
        }
    }

    // --- constants ------------------------------------------------------------------------------

    // The constant `index` (its tag byte), also once the table keeps a resolution for it.
    const uint8_t *constant(uint16_t index) {
        if (const uint8_t *p = constantPtr(cls, index)) return p;
        if (index == 0 || index >= cls->constantCount) return nullptr;
        if (constantOffsets.empty()) constantOffsets = ::constantOffsets(cls);
        uint32_t at = index < constantOffsets.size() ? constantOffsets[index] : 0;
        return at ? cls->classBytes + at : nullptr;
    }

    std::string_view classNameAt(uint16_t index) {
        const uint8_t *p = constant(index);
        if (!p || p[0] != CONSTANT_Class) return {};
        return view(getUtfString(cls, readU16(p + 1)));
    }

    struct Member {
        std::string_view owner, name, descriptor;
    };
    Member memberAt(uint16_t index) {
        Member m;
        const uint8_t *p = constant(index);
        if (!p || p[0] < CONSTANT_Fieldref || p[0] > CONSTANT_InterfaceMethodref) return m;
        m.owner = classNameAt(readU16(p + 1));
        const uint8_t *nat = constant(readU16(p + 3));
        if (nat && nat[0] == CONSTANT_NameAndType) {
            m.name = view(getUtfString(cls, readU16(nat + 1)));
            m.descriptor = view(getUtfString(cls, readU16(nat + 3)));
        }
        return m;
    }

    UtfString newClassName(uint32_t offset) {
        std::string_view n = classNameAt(readU16(code + offset + 1));
        return UtfString{n.data(), static_cast<uint32_t>(n.size())};
    }

    // --- refusals -------------------------------------------------------------------------------

    __attribute__((format(printf, 3, 4))) bool fail(uint32_t pos, const char *format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        why = std::string(text) + " at offset " + std::to_string(pos);
        return false;
    }

    // --- the frame being carried ----------------------------------------------------------------

    Type &local(uint32_t i) { return cur[i]; }
    void push(Type t) { cur[maxLocals + sp++] = t; }
    Type pop() { return cur[maxLocals + --sp]; }
    Type peek(uint32_t depth) { return cur[maxLocals + sp - 1 - depth]; }

    // Merges the carried frame into the frame kept at `target`; queues the target when its
    // frame changes.
    void mergeInto(uint32_t target) {
        int32_t &slot = targetSlot[target];
        if (slot < 0) {
            slot = static_cast<int32_t>(heights.size());
            heights.push_back(static_cast<int32_t>(sp));
            frames.insert(frames.end(), cur.begin(), cur.end());
        } else {
            Type *kept = frames.data() + static_cast<size_t>(slot) * frameWords;
            bool changed = false;
            for (uint32_t i = 0; i < maxLocals + sp; i++) {
                Type m = merge(kept[i], cur[i]);
                if (m != kept[i]) {
                    kept[i] = m;
                    changed = true;
                }
            }
            if (!changed) return;
        }
        if (!queued[target]) {
            queued[target] = 1;
            work.push_back(target);
        }
    }

    // --- the rules
    // --------------------------------------------------------------------------------

    // A value for a slot of descriptor type `want`; `what()` names the instruction's use of it
    // (made only for a refusal: the check runs before every method's first call).
    template <typename What>
    bool takes(uint32_t pos, Type given, Type want, What what) {
        switch (kindOf(want)) {
            case kInt:
            case kFloat:
                if (given == want) return true;
                break;
            case kRef: {
                Fit f = fits(given, dataOf(want));
                if (f != kDoesNotFit) return true;
                break;
            }
            default:
                break;
        }
        return fail(pos, "%s given %s where it takes %s", what().c_str(), describe(given).c_str(),
                    describeWanted(want).c_str());
    }

    bool isReference(Type t) {
        return kindOf(t) == kNull || kindOf(t) == kRef || kindOf(t) == kThis;
    }

    // An array instruction's array operand: null, a reference left to run time, or an array
    // whose element descriptor starts with one of `letters`.
    bool arrayOf(uint32_t pos, Type array, const char *letters, const char *op) {
        if (kindOf(array) == kNull) return true;
        if (kindOf(array) == kRef) {
            if (dataOf(array) == kAnyRef) return true;  // left to the run-time test
            const std::string &n = names[dataOf(array)];
            if (isArrayName(n) && std::string_view(letters).find(n[1]) != std::string_view::npos)
                return true;
        }
        return fail(pos, "%s on %s", op, describe(array).c_str());
    }

    std::string memberText(const Member &m, bool withDescriptor) {
        std::string s = std::string(m.owner) + "." + std::string(m.name);
        if (withDescriptor) s += m.descriptor;
        return s;
    }

    // Every uninitialised reference to the object `from` becomes an object of class `to`.
    void initialise(Type from, Type to) {
        for (uint32_t i = 0; i < maxLocals + sp; i++) {
            if (cur[i] == from) cur[i] = to;
        }
    }

    bool step(uint32_t pos, bool &fallsThrough);
    bool run();
    void markTargets();
};

bool TypeChecker::step(uint32_t pos, bool &fallsThrough) {
    const uint8_t *p = code + pos;
    uint8_t op = *p;
    const char *mn = op < sizeof kMnemonics / sizeof kMnemonics[0] ? kMnemonics[op] : "?";
    fallsThrough = true;
    const Type tInt = makeType(kInt), tFloat = makeType(kFloat);
    auto need = [&](Type given, Type want) -> bool {
        if (given == want) return true;
        return fail(pos, "%s given %s where it takes %s", mn, describe(given).c_str(),
                    describeWanted(want).c_str());
    };
    auto needRef = [&](Type given) -> bool {
        if (isReference(given)) return true;
        return fail(pos, "%s given %s where it takes a reference", mn, describe(given).c_str());
    };
    auto branch = [&](int64_t offset) { mergeInto(static_cast<uint32_t>(pos + offset)); };
    auto branch16 = [&]() { branch(static_cast<int16_t>(readU16(p + 1))); };

    // Local loads and stores in every form.
    int32_t localIndex = -1;
    uint8_t base = op;
    if (op == OP_wide) {
        base = p[1];
        localIndex = readU16(p + 2);
    } else if (op >= OP_iload_0 && op <= OP_aload_3) {
        base = static_cast<uint8_t>(OP_iload + (op - OP_iload_0) / 4);
        localIndex = (op - OP_iload_0) & 3;
    } else if (op >= OP_istore_0 && op <= OP_astore_3) {
        base = static_cast<uint8_t>(OP_istore + (op - OP_istore_0) / 4);
        localIndex = (op - OP_istore_0) & 3;
    } else if ((op >= OP_iload && op <= OP_aload) || (op >= OP_istore && op <= OP_astore) ||
               op == OP_iinc) {
        localIndex = p[1];
    }
    if (localIndex >= 0) {
        const char *bm = kMnemonics[base];
        Type &l = local(static_cast<uint32_t>(localIndex));
        switch (base) {
            case OP_iload:
            case OP_fload: {
                Type want = base == OP_iload ? tInt : tFloat;
                if (l != want)
                    return fail(pos, "%s of local %d, which holds %s", bm, localIndex,
                                describe(l).c_str());
                push(want);
                return true;
            }
            case OP_aload: {
                Kind k = kindOf(l);
                if (k != kNull && k != kRef && k != kThis && k != kUninit && k != kUninitThis)
                    return fail(pos, "%s of local %d, which holds %s", bm, localIndex,
                                describe(l).c_str());
                push(l);
                return true;
            }
            case OP_istore:
            case OP_fstore: {
                Type v = pop();
                if (!need(v, base == OP_istore ? tInt : tFloat)) return false;
                l = v;
                return true;
            }
            case OP_astore: {
                Type v = pop();
                Kind k = kindOf(v);
                if (k != kNull && k != kRef && k != kThis && k != kUninit && k != kUninitThis)
                    return fail(pos, "%s given %s where it takes a reference", bm,
                                describe(v).c_str());
                // The receiver is followed in local 0 and on the stack only, where a debugger
                // cannot set it to another value unseen (see proveObjectUses).
                if (k == kThis && localIndex != 0) v = makeType(kRef, dataOf(v));
                l = v;
                return true;
            }
            case OP_iinc:
                if (l != tInt)
                    return fail(pos, "iinc of local %d, which holds %s", localIndex,
                                describe(l).c_str());
                return true;
            default:
                // A wide before an instruction without a wide form: the loop refuses it there.
                fallsThrough = false;
                return true;
        }
    }

    switch (op) {
        case OP_nop:
            return true;
        case OP_aconst_null:
            push(makeType(kNull));
            return true;
        case OP_iconst_m1:
        case OP_iconst_0:
        case OP_iconst_1:
        case OP_iconst_2:
        case OP_iconst_3:
        case OP_iconst_4:
        case OP_iconst_5:
        case OP_bipush:
        case OP_sipush:
            push(tInt);
            return true;
        case OP_fconst_0:
        case OP_fconst_1:
        case OP_fconst_2:
            push(tFloat);
            return true;
        case OP_ldc:
        case OP_ldc_w: {
            uint16_t index = op == OP_ldc ? p[1] : readU16(p + 1);
            switch (constantTag(cls, index)) {
                case CONSTANT_Integer:
                    push(tInt);
                    break;
                case CONSTANT_Float:
                    push(tFloat);
                    break;
                case CONSTANT_String:
                    push(makeType(kRef, kStringName));
                    break;
                default:
                    push(makeType(kNull));  // any other constant loads as null
                    break;
            }
            return true;
        }
        case OP_iaload:
        case OP_faload:
        case OP_baload:
        case OP_caload:
        case OP_saload:
        case OP_aaload: {
            Type index = pop(), array = pop();
            if (!need(index, tInt)) return false;
            static const char *const letters[] = {"I", "", "F", "", "L[", "ZB", "C", "S"};
            if (!arrayOf(pos, array, letters[op - OP_iaload], mn)) return false;
            noteArray(pos, array);
            if (op == OP_faload) {
                push(tFloat);
            } else if (op != OP_aaload) {
                push(tInt);
            } else if (kindOf(array) == kNull) {
                push(makeType(kNull));
            } else if (dataOf(array) == kAnyRef) {
                push(makeType(kRef, kAnyRef));
            } else {
                push(makeType(kRef, elementName(dataOf(array))));
            }
            return true;
        }
        case OP_iastore:
        case OP_fastore:
        case OP_bastore:
        case OP_castore:
        case OP_sastore:
        case OP_aastore: {
            Type value = pop(), index = pop(), array = pop();
            if (!need(index, tInt)) return false;
            static const char *const letters[] = {"I", "", "F", "", "L[", "ZB", "C", "S"};
            if (!arrayOf(pos, array, letters[op - OP_iastore], mn)) return false;
            noteArray(pos, array);
            if (op == OP_aastore) return needRef(value);
            return need(value, op == OP_fastore ? tFloat : tInt);
        }
        case OP_pop:
            pop();
            return true;
        case OP_pop2:
            pop();
            pop();
            return true;
        case OP_dup: {
            Type a = peek(0);
            push(a);
            return true;
        }
        case OP_dup_x1: {
            Type a = pop(), b = pop();
            push(a);
            push(b);
            push(a);
            return true;
        }
        case OP_dup_x2: {
            Type a = pop(), b = pop(), c = pop();
            push(a);
            push(c);
            push(b);
            push(a);
            return true;
        }
        case OP_dup2: {
            Type a = peek(0), b = peek(1);
            push(b);
            push(a);
            return true;
        }
        case OP_dup2_x1: {
            Type a = pop(), b = pop(), c = pop();
            push(b);
            push(a);
            push(c);
            push(b);
            push(a);
            return true;
        }
        case OP_dup2_x2: {
            Type a = pop(), b = pop(), c = pop(), d = pop();
            push(b);
            push(a);
            push(d);
            push(c);
            push(b);
            push(a);
            return true;
        }
        case OP_swap: {
            Type a = pop(), b = pop();
            push(a);
            push(b);
            return true;
        }
        case OP_iadd:
        case OP_isub:
        case OP_imul:
        case OP_idiv:
        case OP_irem:
        case OP_ishl:
        case OP_ishr:
        case OP_iushr:
        case OP_iand:
        case OP_ior:
        case OP_ixor: {
            Type b = pop(), a = pop();
            if (!need(a, tInt) || !need(b, tInt)) return false;
            push(tInt);
            return true;
        }
        case OP_fadd:
        case OP_fsub:
        case OP_fmul:
        case OP_fdiv:
        case OP_frem:
        case OP_fcmpl:
        case OP_fcmpg: {
            Type b = pop(), a = pop();
            if (!need(a, tFloat) || !need(b, tFloat)) return false;
            push(op == OP_fcmpl || op == OP_fcmpg ? tInt : tFloat);
            return true;
        }
        case OP_ineg:
        case OP_i2b:
        case OP_i2c:
        case OP_i2s:
        case OP_i2f:
            if (!need(pop(), tInt)) return false;
            push(op == OP_i2f ? tFloat : tInt);
            return true;
        case OP_fneg:
        case OP_f2i:
            if (!need(pop(), tFloat)) return false;
            push(op == OP_f2i ? tInt : tFloat);
            return true;
        case OP_ifeq:
        case OP_ifne:
        case OP_iflt:
        case OP_ifge:
        case OP_ifgt:
        case OP_ifle:
            if (!need(pop(), tInt)) return false;
            branch16();
            return true;
        case OP_if_icmpeq:
        case OP_if_icmpne:
        case OP_if_icmplt:
        case OP_if_icmpge:
        case OP_if_icmpgt:
        case OP_if_icmple: {
            Type b = pop(), a = pop();
            if (!need(a, tInt) || !need(b, tInt)) return false;
            branch16();
            return true;
        }
        case OP_if_acmpeq:
        case OP_if_acmpne: {
            Type b = pop(), a = pop();
            if (!needRef(a) || !needRef(b)) return false;
            branch16();
            return true;
        }
        case OP_ifnull:
        case OP_ifnonnull:
            if (!needRef(pop())) return false;
            branch16();
            return true;
        case OP_goto:
            branch16();
            fallsThrough = false;
            return true;
        case OP_goto_w:
            branch(readS32(p + 1));
            fallsThrough = false;
            return true;
        case OP_tableswitch:
        case OP_lookupswitch: {
            if (!need(pop(), tInt)) return false;
            const uint8_t *o = code + ((pos + 4) & ~3u);
            branch(readS32(o));
            if (op == OP_tableswitch) {
                int64_t count = static_cast<int64_t>(readS32(o + 8)) - readS32(o + 4) + 1;
                for (int64_t i = 0; i < count; i++) branch(readS32(o + 12 + 4 * i));
            } else {
                int64_t pairs = readS32(o + 4);
                for (int64_t i = 0; i < pairs; i++) branch(readS32(o + 12 + 8 * i));
            }
            fallsThrough = false;
            return true;
        }
        case OP_ireturn:
        case OP_freturn:
        case OP_areturn:
        case OP_return: {
            fallsThrough = false;
            if (op == OP_return) return true;  // the structural check matched it to the result
            UtfString d = methodDescriptor(cls, method);
            std::string_view desc = view(d);
            size_t close = desc.find(')');
            Type want = typeOfDescriptor(desc.substr(close + 1));
            const Kind kind = op == OP_ireturn ? kInt : op == OP_freturn ? kFloat : kRef;
            if (kindOf(want) != kind)
                return fail(pos, "%s in a method that returns %.*s", mn,
                            static_cast<int>(desc.size() - close - 1), desc.data() + close + 1);
            return takes(pos, pop(), want, [&] { return std::string(mn); });
        }
        case OP_getstatic:
        case OP_putstatic:
        case OP_getfield:
        case OP_putfield: {
            Member m = memberAt(readU16(p + 1));
            Type want = typeOfDescriptor(m.descriptor);
            auto what = [&] { return std::string(mn) + " " + memberText(m, false); };
            if (want == kTop)
                return fail(pos, "%s of type %.*s, which is not supported", what().c_str(),
                            static_cast<int>(m.descriptor.size()), m.descriptor.data());
            if (op == OP_putstatic || op == OP_putfield) {
                if (!takes(pos, pop(), want, what)) return false;
            }
            if (op == OP_getfield || op == OP_putfield) {
                Type object = pop();
                uint32_t owner = intern(m.owner);
                noteObject(pos, object, owner);
                // A constructor may set its own class's fields before calling its superclass's.
                bool ownField = kindOf(object) == kUninitThis && op == OP_putfield &&
                                m.owner == view(::className(cls));
                if (!ownField) {
                    Fit f = fits(object, owner);
                    if (f == kDoesNotFit)
                        return fail(pos, "%s on %s", what().c_str(), describe(object).c_str());
                }
            }
            if (op == OP_getstatic || op == OP_getfield) push(want);
            return true;
        }
        case OP_invokevirtual:
        case OP_invokespecial:
        case OP_invokestatic:
        case OP_invokeinterface: {
            Member m = memberAt(readU16(p + 1));
            auto what = [&] { return std::string(mn) + " " + memberText(m, true); };
            std::string_view desc = m.descriptor;
            // The parameters, checked last first, as they lie on the stack.
            std::vector<std::string_view> &params = paramScratch;
            params.clear();
            size_t i = 1;
            while (i < desc.size() && desc[i] != ')') {
                size_t n = fieldDescriptorLength(desc.substr(i));
                if (n == 0) return fail(pos, "%s with a malformed descriptor", what().c_str());
                params.push_back(desc.substr(i, n));
                i += n;
            }
            for (size_t k = params.size(); k-- > 0;) {
                Type want = typeOfDescriptor(params[k]);
                if (want == kTop)
                    return fail(pos, "%s takes a long or double, which is not supported",
                                what().c_str());
                auto argument = [&] {
                    return what() + " (argument " + std::to_string(k + 1) + ")";
                };
                if (!takes(pos, pop(), want, argument)) return false;
            }
            if (op != OP_invokestatic) {
                Type receiver = pop();
                noteObject(pos, receiver);
                const bool constructor = m.name == "<init>";
                uint32_t owner = intern(m.owner);
                if (constructor && op == OP_invokespecial) {
                    if (kindOf(receiver) == kUninit) {
                        std::string_view made = view(newClassName(dataOf(receiver)));
                        if (made != m.owner)
                            return fail(pos, "%s on %s", what().c_str(),
                                        describe(receiver).c_str());
                        initialise(receiver, makeMade(owner));
                    } else if (kindOf(receiver) == kUninitThis) {
                        // Its own class's constructor or its superclass's.
                        std::string_view own = view(::className(cls));
                        std::string_view super =
                            cls->ancestorCount
                                ? view(::className(cls->ancestors[cls->ancestorCount - 1]))
                                : std::string_view();
                        if (m.owner != own && m.owner != super)
                            return fail(pos, "%s on %s", what().c_str(),
                                        describe(receiver).c_str());
                        // The receiver is followed in local 0 and on the stack only.
                        const uint32_t ownName = intern(own);
                        for (uint32_t i = 0; i < maxLocals + sp; i++) {
                            if (cur[i] != receiver) continue;
                            cur[i] = i == 0 || i >= maxLocals ? makeType(kThis, ownName)
                                                              : makeType(kRef, ownName);
                        }
                    } else {
                        return fail(pos, "%s on %s, which is no new object", what().c_str(),
                                    describe(receiver).c_str());
                    }
                } else if (constructor || op == OP_invokeinterface) {
                    if (constructor)
                        return fail(pos, "%s: constructors are called with invokespecial",
                                    what().c_str());
                    if (!isReference(receiver))
                        return fail(pos, "%s on %s", what().c_str(), describe(receiver).c_str());
                } else {
                    Fit f = fits(receiver, owner);
                    if (f == kDoesNotFit)
                        return fail(pos, "%s on %s", what().c_str(), describe(receiver).c_str());
                }
            }
            size_t close = desc.find(')');
            std::string_view result =
                close == std::string_view::npos ? std::string_view("V") : desc.substr(close + 1);
            if (result != "V") {
                Type r = typeOfDescriptor(result);
                if (r == kTop)
                    return fail(pos, "%s returns a long or double, which is not supported",
                                what().c_str());
                push(r);
            }
            return true;
        }
        case OP_new: {
            std::string_view name = classNameAt(readU16(p + 1));
            if (name.empty() || name[0] == '[')
                return fail(
                    pos, "new of %s, which is no class",
                    name.empty() ? "a constant that names no class" : javaArrayName(name).c_str());
            push(makeType(kUninit, pos));
            return true;
        }
        case OP_newarray: {
            if (!need(pop(), tInt)) return false;
            static const char *const kArrays[] = {"[Z", "[C", "[F", "[D", "[B", "[S", "[I", "[J"};
            if (p[1] < 4 || p[1] > 11)
                return fail(pos, "newarray of element type %d, which is none", p[1]);
            push(makeMade(intern(kArrays[p[1] - 4])));
            return true;
        }
        case OP_anewarray: {
            if (!need(pop(), tInt)) return false;
            std::string_view name = classNameAt(readU16(p + 1));
            if (name.empty() || (name[0] == '[' && fieldDescriptorLength(name) != name.size()))
                return fail(pos, "anewarray of a constant that names no class");
            std::string array =
                name[0] == '[' ? "[" + std::string(name) : "[L" + std::string(name) + ";";
            push(makeMade(intern(array)));
            return true;
        }
        case OP_multianewarray: {
            std::string_view name = classNameAt(readU16(p + 1));
            uint32_t dims = p[3];
            size_t arrayDims = 0;
            while (arrayDims < name.size() && name[arrayDims] == '[') arrayDims++;
            if (arrayDims < dims || fieldDescriptorLength(name) != name.size())
                return fail(pos, "multianewarray of %u dimensions of %.*s", dims,
                            static_cast<int>(name.size()), name.data());
            for (uint32_t d = 0; d < dims; d++) {
                if (!need(pop(), tInt)) return false;
            }
            push(makeMade(intern(name)));
            return true;
        }
        case OP_arraylength: {
            Type array = pop();
            const bool leftToRunTime = kindOf(array) == kRef && dataOf(array) == kAnyRef;
            if (!leftToRunTime && kindOf(array) != kNull &&
                !(kindOf(array) == kRef && isArrayName(names[dataOf(array)]))) {
                return fail(pos, "arraylength on %s", describe(array).c_str());
            }
            push(tInt);
            return true;
        }
        case OP_checkcast:
        case OP_instanceof: {
            std::string_view name = classNameAt(readU16(p + 1));
            auto what = [&] { return std::string(mn) + " to " + std::string(name); };
            Type v = pop();
            if (!isReference(v)) return fail(pos, "%s on %s", what().c_str(), describe(v).c_str());
            if (op == OP_instanceof) {
                push(tInt);
            } else if (name.empty() ||
                       (name[0] == '[' && fieldDescriptorLength(name) != name.size())) {
                push(makeType(kRef, kAnyRef));  // fails when it runs on anything but null
            } else {
                push(makeType(kRef, intern(name)));
            }
            return true;
        }
        case OP_monitorenter:
        case OP_monitorexit:
            return needRef(pop());
        default:
            // What the loop refuses when it runs (athrow, long and double instructions, unused
            // opcodes): the path ends here, as in the structural check.
            fallsThrough = false;
            return true;
    }
}

// Every offset that a jump or switch may reach, so that frames meet there however the walk
// arrives first. Code no path reaches may hold anything: targets outside the code are skipped.
void TypeChecker::markTargets() {
    isTarget.assign(length, 0);
    auto mark = [&](uint32_t pos, int64_t offset) {
        int64_t t = static_cast<int64_t>(pos) + offset;
        if (t >= 0 && t < length) isTarget[static_cast<size_t>(t)] = 1;
    };
    isTarget[0] = 1;
    for (uint32_t pos = 0; pos < length;) {
        uint32_t n = instructionLength(code, pos, length);
        if (n == 0) break;
        const uint8_t *p = code + pos;
        const uint8_t op = *p;
        if ((op >= OP_ifeq && op <= OP_goto) || op == OP_ifnull || op == OP_ifnonnull) {
            mark(pos, static_cast<int16_t>(readU16(p + 1)));
        } else if (op == OP_goto_w) {
            mark(pos, readS32(p + 1));
        } else if (op == OP_tableswitch || op == OP_lookupswitch) {
            const uint8_t *o = code + ((pos + 4) & ~3u);
            mark(pos, readS32(o));
            if (op == OP_tableswitch) {
                int64_t count = static_cast<int64_t>(readS32(o + 8)) - readS32(o + 4) + 1;
                for (int64_t i = 0; i < count; i++) mark(pos, readS32(o + 12 + 4 * i));
            } else {
                int64_t pairs = readS32(o + 4);
                for (int64_t i = 0; i < pairs; i++) mark(pos, readS32(o + 12 + 8 * i));
            }
        }
        pos += n;
    }
}

bool TypeChecker::run() {
    while (!work.empty()) {
        uint32_t pos = work.back();
        work.pop_back();
        queued[pos] = 0;
        int32_t slot = targetSlot[pos];
        std::copy_n(frames.data() + static_cast<size_t>(slot) * frameWords, frameWords,
                    cur.begin());
        sp = static_cast<uint32_t>(heights[static_cast<size_t>(slot)]);
        for (;;) {
            if (pos == captureAt) {
                capturedType = captured ? merge(capturedType, cur[captureSlot]) : cur[captureSlot];
                captured = true;
            }
            if (pos == overrideAt && kindOf(cur[overrideSlot]) == kNull) {
                cur[overrideSlot] =
                    overrideName.empty() ? makeType(kRef, kAnyRef) : makeMade(intern(overrideName));
            }
            bool fallsThrough = true;
            if (!step(pos, fallsThrough)) return false;
            if (!fallsThrough) break;
            pos += instructionLength(code, pos, length);
            if (isTarget[pos]) {
                mergeInto(pos);
                break;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

bool walkMethodTypes(VmClass *cls, const VmClassMethod *method, std::string &why,
                     std::vector<uint8_t> *objectUses, TypeChecker *keep = nullptr) {
    const uint8_t *attr = method->body.code;
    TypeChecker local;
    TypeChecker &k = keep ? *keep : local;
    k.cls = cls;
    k.objectUses = objectUses;
    if (objectUses) objectUses->assign(codeLength(attr), 0);
    k.method = method;
    k.code = codeStart(attr);
    k.length = codeLength(attr);
    k.maxLocals = codeMaxLocals(attr);
    k.frameWords = k.maxLocals + codeMaxStack(attr);
    k.names = {"", "java/lang/Object", "java/lang/String"};
    k.loadedOf.assign(3, nullptr);
    k.lookedUp.assign(3, 0);
    k.targetSlot.assign(k.length, -1);
    k.queued.assign(k.length, 0);
    k.cur.assign(k.frameWords, kTop);

    // The arguments: `this` first, not yet initialised in a constructor of a class that has a
    // superclass, then the descriptor's parameters.
    uint32_t slot = 0;
    if (!(methodAccess(method) & ACC_STATIC)) {
        uint32_t own = k.intern(view(className(cls)));
        k.cur[slot++] = methodIsConstructor(method) && cls->ancestorCount > 0
                            ? makeType(kUninitThis)
                            : makeType(kThis, own);
    }
    std::string_view desc = view(methodDescriptor(cls, method));
    for (size_t i = 1; i < desc.size() && desc[i] != ')';) {
        size_t n = fieldDescriptorLength(desc.substr(i));
        Type t = n ? k.typeOfDescriptor(desc.substr(i, n)) : kTop;
        if (t == kTop) {
            why = "a long or double argument, which is not supported";
            return false;
        }
        if (slot >= k.maxLocals) break;  // the structural check has refused this already
        k.cur[slot++] = t;
        i += n;
    }
    k.markTargets();
    k.mergeInto(0);
    bool ok = k.run();
    if (!ok) why = k.why;
    return ok;
}

}  // namespace

bool checkMethodTypes(VmClass *cls, const VmClassMethod *method, std::string &why) {
    return walkMethodTypes(cls, method, why, nullptr);
}

namespace {

// The walk does not follow subroutines.
bool hasSubroutines(const VmClassMethod *method) {
    const uint8_t *code = codeStart(method->body.code);
    const uint32_t length = codeLength(method->body.code);
    for (uint32_t pos = 0; pos < length;) {
        const uint32_t n = instructionLength(code, pos, length);
        const uint8_t op = code[pos];
        if (n == 0 || op == OP_jsr || op == OP_jsr_w || op == OP_ret ||
            (op == OP_wide && code[pos + 1] == OP_ret)) {
            return true;
        }
        pos += n;
    }
    return false;
}

}  // namespace

bool proveObjectUses(VmClass *cls, const VmClassMethod *method, std::vector<uint8_t> &uses) {
    uses.clear();
    if (hasSubroutines(method)) return false;
    std::string why;
    if (walkMethodTypes(cls, method, why, &uses)) return true;
    uses.clear();
    return false;
}

LocalProof localProofAt(VmClass *cls, const VmClassMethod *method, uint32_t offset, uint32_t slot,
                        std::string_view valueType, VmClass *&made, char &element) {
    made = nullptr;
    element = 0;
    if (hasSubroutines(method) || slot >= codeMaxLocals(method->body.code)) return kNoLocalProof;
    TypeChecker k;
    k.captureAt = offset;
    k.captureSlot = slot;
    std::string why;
    std::vector<uint8_t> uses;
    // Code the walk refuses proves nothing: the second tier trusts no local of it.
    if (!walkMethodTypes(cls, method, why, &uses, &k) || !k.captured) return kNoLocalProof;
    if (isMade(k.capturedType)) {
        const std::string &name = k.names[dataOf(k.capturedType)];
        if (!name.empty() && name[0] == '[') {
            element = name.size() > 1 ? name[1] : 0;
            return kMadeArrayLocal;
        }
        made = k.loaded(dataOf(k.capturedType));
        return kMadeObjectLocal;
    }
    // An object not yet initialised becomes a made object where its constructor returns, in
    // every slot that holds it; a slot the debugger changed would be taken for it.
    if (kindOf(k.capturedType) == kUninit || kindOf(k.capturedType) == kUninitThis) {
        return kOnlyNullLocal;
    }
    if (kindOf(k.capturedType) != kNull) return kNoLocalProof;
    // Null here may meet an object the method made further on, and the merge stays made: walk
    // again with the value given here and see whether a proof is lost. An object the debugger
    // gives is of the class it names as surely as one the method made, and the frame keeps it.
    TypeChecker again;
    again.overrideAt = offset;
    again.overrideSlot = slot;
    again.overrideName = valueType;
    std::vector<uint8_t> changed;
    if (!walkMethodTypes(cls, method, why, &changed, &again)) return kOnlyNullLocal;
    for (size_t i = 0; i < uses.size(); i++) {
        if ((uses[i] == kMadeUse || uses[i] == kReceiverUse) && changed[i] != uses[i]) {
            return kOnlyNullLocal;
        }
    }
    return kNoLocalProof;
}
