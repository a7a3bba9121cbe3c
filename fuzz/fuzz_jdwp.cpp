// Fuzz target: a debugger's byte stream cut into packets and answered by a session over a VM on
// the class library. Every command gets exactly one well-formed reply with its ID; a bad length
// ends the stream; the class-prepared event is built for a loaded class along the way.
#include <cstring>
#include <vector>

#include "debug/jdwp_session.h"
#include "debug/jdwp_wire.h"
#include "fuzz_support.h"
#include "state/vm_state.h"

namespace {

VmClass *anyLoadedClass() {
    for (VmClass *bucket : classHashList) {
        if (bucket && bucket->loaded == 1) return bucket;
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    if (!startLibraryVm()) std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2 * kJdwpMaxPacket) return 0;
    std::vector<std::vector<uint8_t>> sent;
    JdwpSession session([&](const std::vector<uint8_t> &packet) { sent.push_back(packet); });
    JdwpPacketReader reader;
    // Fed in two pieces, so that a packet split across reads is met too.
    const size_t half = size / 2;
    reader.feed(data, half);
    JdwpPacket packet;
    std::string problem;
    bool fedAll = false;
    for (;;) {
        const JdwpPacketReader::Result result = reader.next(packet, problem);
        if (result == JdwpPacketReader::Result::Bad) {
            FUZZ_CHECK(!problem.empty());
            break;
        }
        if (result == JdwpPacketReader::Result::NeedMore) {
            if (fedAll) break;
            reader.feed(data + half, size - half);
            fedAll = true;
            continue;
        }
        FUZZ_CHECK(packet.data.size() + kJdwpHeaderSize <= kJdwpMaxPacket);
        sent.clear();
        session.handle(packet);
        if (packet.flags & kJdwpReplyFlag) {
            FUZZ_CHECK(sent.empty());
            continue;
        }
        FUZZ_CHECK(sent.size() == 1);
        const std::vector<uint8_t> &reply = sent[0];
        FUZZ_CHECK(reply.size() >= kJdwpHeaderSize);
        JdwpInput header(reply);
        FUZZ_CHECK(header.u32() == reply.size());
        FUZZ_CHECK(header.u32() == packet.id);
        FUZZ_CHECK(header.u8() == kJdwpReplyFlag);
        const uint16_t error = header.u16();
        FUZZ_CHECK(error == 0 || reply.size() == kJdwpHeaderSize);
        if (session.exitRequested || session.disposed) break;
    }
    sent.clear();
    if (VmClass *cls = anyLoadedClass()) session.classPrepared(cls);
    session.sendVmDeath();
    for (const std::vector<uint8_t> &event : sent) {
        JdwpInput header(event);
        FUZZ_CHECK(header.u32() == event.size());
    }
    // The next input starts from the library's own code, without this one's breakpoints.
    session.removeBreakpoints();
    return 0;
}
