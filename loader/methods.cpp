// Method maps and method lookup. A class's map numbers are its inherited virtual methods
// (through mapSlots) followed by every method of its own table; the own table is ordered as new
// virtual methods, then overriding methods, then the non-virtual ones.
#include "loader/methods.h"

#include <utility>

namespace {

// Only methods that are neither private nor static, and are not constructors, take part in
// dispatch through the map.
bool isVirtual(const VmClassMethod &m) {
    return (methodAccess(&m) & (ACC_PRIVATE | ACC_STATIC)) == 0 && !methodIsConstructor(&m);
}

// The sum of the signed bytes wraps in 32 bits before it is scaled.
uint32_t textKey(UtfString text) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < text.length; i++)
        sum += static_cast<uint32_t>(static_cast<int8_t>(text.bytes[i]));
    return sum * 64u + text.length;
}

}  // namespace

// The result lies in 0..126 and indexes the 127-entry key table in createVirtualMethodMap.
uint16_t methodKey(UtfString name, UtfString descriptor) {
    uint32_t key = textKey(name) + textKey(descriptor);
    return static_cast<uint16_t>((key & 0xFFFFu) % 127u);
}

int createVirtualMethodMap(VmClass *cls) {
    VmClassMethod *table = cls->methodTable;
    uint32_t n = cls->methodCount;
    MethodMap &map = cls->methodMap;

    // Move the non-virtual methods to the end.
    uint32_t i = 0, moved = 0;
    // For example, [v0, s1, v2, p3] becomes [v0, v2, p3, s1] with i = 2. The order inside each
    // group is not kept.
    while (i + moved < n) {
        if (!isVirtual(table[i])) {
            moved++;
            std::swap(table[i], table[n - moved]);
        } else {
            i++;
        }
    }
    map.newMethodCount = static_cast<uint16_t>(i);
    if (cls->ancestorCount == 0) return 0;

    VmClass *super = cls->ancestors[cls->ancestorCount - 1];
    // The superclass's inherited slots plus its own new virtual methods become this class's
    // inherited slots.
    uint32_t slotCount =
        static_cast<uint32_t>(super->methodMap.slotCount) + super->methodMap.newMethodCount;
    // This keeps every map number and every table position under 1024, the range that bits 6-15 of
    // a slot hold.
    if (slotCount + n > 1024) {
        UtfString name = className(cls);
        VmError(ERR_ClassTooLarge, nullptr, &name, nullptr);
        return -1;
    }
    uint16_t *slots = nullptr;
    if (slotCount > 0) {
        slots = static_cast<uint16_t *>(classHeapAlloc(2u * slotCount));
        if (!slots) return -1;
    }
    uint32_t inherited = super->methodMap.slotCount;
    for (uint32_t j = 0; j < inherited; j++) slots[j] = super->methodMap.mapSlots[j];
    uint16_t superIndex = static_cast<uint16_t>(cls->ancestorCount - 1);
    // The superclass's new methods lead its table, so k is also their position there. With
    // ancestorCount 4, the values are 3 | (0 << 6) = 3, then 3 | (1 << 6) = 67.
    for (uint32_t k = 0; inherited + k < slotCount; k++) {
        slots[inherited + k] = static_cast<uint16_t>(superIndex | (k << 6));
    }
    // The slots are published together with their count, so a half-built map is never read.
    map.mapSlots = slots;
    map.slotCount = static_cast<uint16_t>(slotCount);

    // Key table over the inherited slots: one key computation per own method finds, except on a
    // collision, the slot it overrides.
    uint16_t keys[127] = {};
    // An entry holds a map number plus 1, with 0 meaning empty. On a key collision a later slot
    // overwrites an earlier one, which is why a hit is verified below.
    for (uint32_t j = 0; j < slotCount; j++) {
        VmClass *declaring = nullptr;
        VmClassMethod *m = getMethodByMapNum(cls, &declaring, j);
        keys[methodKey(methodName(declaring, m), methodDescriptor(declaring, m))] =
            static_cast<uint16_t>(j + 1);
    }
    uint32_t v = map.newMethodCount;
    i = 0;
    moved = 0;
    // Only the virtual front part is walked. After a swap, i stays put, so the method swapped in
    // is examined next.
    while (i + moved < v) {
        UtfString name = methodName(cls, &table[i]);
        UtfString desc = methodDescriptor(cls, &table[i]);
        uint32_t m = keys[methodKey(name, desc)];
        if (m == 0) {
            i++;
            continue;
        }
        int overridden;
        // Different name and descriptor pairs can share a key. On a mismatch, the inherited slots
        // are searched linearly instead.
        if (compareMethodNameDesc(cls, m - 1, name, desc)) {
            overridden = static_cast<int>(m - 1);
        } else {
            overridden = getMethodMapNum(cls, name, desc, SCOPE_INHERITED);
        }
        if (overridden < 0) {
            i++;
            continue;
        }
        moved++;
        uint32_t to = v - moved;
        std::swap(table[i], table[to]);
        // The slot now names this class, with ancestor index ancestorCount, one past the direct
        // superclass, at position `to`. That position never moves again, because later swaps only
        // reach smaller positions.
        slots[overridden] = static_cast<uint16_t>(cls->ancestorCount | (to << 6));
    }
    // The class's own table is now ordered as new virtual methods, then overrides, then
    // non-virtual methods.
    map.overrideCount = static_cast<uint16_t>(moved);
    map.newMethodCount = static_cast<uint16_t>(v - moved);
    return 0;
}

int compareMethodNameDesc(VmClass *cls, uint32_t number, UtfString name, UtfString descriptor) {
    VmClass *declaring = nullptr;
    VmClassMethod *m = getMethodByMapNum(cls, &declaring, number);
    return utfEquals(methodName(declaring, m), name) &&
           utfEquals(methodDescriptor(declaring, m), descriptor);
}

int getMethodMapNum(VmClass *cls, UtfString name, UtfString descriptor, int scope) {
    // SCOPE_OWN searches from slotCount on, and SCOPE_INHERITED searches only below it. Any other
    // scope searches both, and an inherited match is found before an own one.
    uint32_t first = scope == SCOPE_OWN ? cls->methodMap.slotCount : 0;
    uint32_t end = scope == SCOPE_INHERITED
                       ? cls->methodMap.slotCount
                       : static_cast<uint32_t>(cls->methodMap.slotCount) + cls->methodCount;
    for (uint32_t number = first; number < end; number++) {
        if (compareMethodNameDesc(cls, number, name, descriptor)) return static_cast<int>(number);
    }
    return -1;
}

VmClassMethod *getMethod(VmClass *cls, UtfString name, UtfString descriptor,
                         VmClass **declaringOut) {
    // A caller that passes no declaringOut has only the class's own methods searched.
    int number = getMethodMapNum(cls, name, descriptor, declaringOut ? SCOPE_ALL : SCOPE_OWN);
    if (number < 0) return nullptr;
    return getMethodByMapNum(cls, declaringOut, static_cast<uint32_t>(number));
}

// For example, "(I[BLjava/lang/String;)V" gives 3. The result is -1 when the text lacks '(' or
// ')', or contains a letter not handled below.
int countMethodParams(UtfString descriptor) {
    if (descriptor.length == 0 || descriptor.bytes[0] != '(') return -1;
    int count = 0;
    for (uint32_t i = 1; i < descriptor.length; i++) {
        switch (descriptor.bytes[i]) {
            case ')':
                return count;
            case 'B':
            case 'C':
            case 'F':
            case 'I':
            case 'S':
            case 'Z':
                count++;
                break;
            case 'L':
                count++;
                while (i < descriptor.length && descriptor.bytes[i] != ';') i++;
                break;
            case '[':
                // Dimensions count nothing; the element type that follows counts once.
                break;
            default:
                return -1;
        }
    }
    return -1;
}
