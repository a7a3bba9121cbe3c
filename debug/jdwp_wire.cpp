// The debug protocol's wire format: the setting's parser, the packet reader and the writer.
#include "debug/jdwp_wire.h"

#include <cstdlib>

namespace {

// Splits "a=b,c=d" into its pairs; false on an entry without '='.
bool splitOptions(const std::string &text, std::vector<std::pair<std::string, std::string>> &out) {
    size_t start = 0;
    // The bound is <= so a trailing comma still yields one more, empty item, which has no '=' and
    // fails: "a=b," is refused, while "a=" gives the pair ("a", "").
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        const size_t equals = item.find('=');
        // A name must be non-empty; the value may be empty and may itself contain '=', since only
        // the first '=' splits.
        if (equals == std::string::npos || equals == 0) return false;
        out.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        // After the last item comma equals the text's size, so start passes it and the loop ends.
        start = comma + 1;
    }
    return true;
}

}  // namespace

std::optional<JdwpSetting> parseJdwpSetting(const std::string &text, std::string &problem) {
    std::vector<std::pair<std::string, std::string>> options;
    if (text.empty() || !splitOptions(text, options)) {
        problem = "it is a list of NAME=VALUE entries separated by commas";
        return std::nullopt;
    }
    JdwpSetting setting;
    bool haveAddress = false;
    // Entries are applied in order, so a repeated name is checked again and its later port or
    // suspend value is the one kept.
    for (const auto &[name, value] : options) {
        if (name == "address") {
            std::string port = value;
            // The last colon splits host from port, so a host may hold colons: "localhost:8000"
            // gives host "localhost" and port "8000", and "8000" alone keeps the default host.
            const size_t colon = value.rfind(':');
            if (colon != std::string::npos) {
                setting.host = value.substr(0, colon);
                port = value.substr(colon + 1);
                if (setting.host.empty()) {
                    problem = "address '" + value + "' names no host before ':'";
                    return std::nullopt;
                }
                if (setting.host == "*") setting.host = "0.0.0.0";
            }
            char *end = nullptr;
            // An empty port skips strtol and leaves end null; the port.empty() test below comes
            // first so end is never read then.
            const long number = port.empty() ? -1 : std::strtol(port.c_str(), &end, 10);
            // end must reach the terminator, so "80x" is refused; "0" and "70000" fail the range.
            if (port.empty() || *end != '\0' || number < 1 || number > 65535) {
                problem = "address '" + value + "' needs a port from 1 to 65535";
                return std::nullopt;
            }
            // The range check above makes this narrowing exact.
            setting.port = static_cast<uint16_t>(number);
            haveAddress = true;
        } else if (name == "suspend") {
            if (value != "y" && value != "n") {
                problem = "suspend is y or n, not '" + value + "'";
                return std::nullopt;
            }
            setting.suspend = value == "y";
        } else if (name == "transport") {
            // transport and server are only checked; they set nothing in the result.
            if (value != "dt_socket") {
                problem = "the only transport is dt_socket, not '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "server") {
            if (value != "y") {
                problem = "the VM listens for the debugger: server is y";
                return std::nullopt;
            }
        } else {
            problem = "'" + name + "' is not an entry (address, suspend, transport, server)";
            return std::nullopt;
        }
    }
    // address is the only required entry.
    if (!haveAddress) {
        problem = "address=[HOST:]PORT is missing";
        return std::nullopt;
    }
    return setting;
}

void JdwpPacketReader::feed(const uint8_t *bytes, size_t length) {
    // Once the stream is bad, new bytes are dropped, so pending_ stays empty.
    if (!bad_) pending_.insert(pending_.end(), bytes, bytes + length);
}

JdwpPacketReader::Result JdwpPacketReader::next(JdwpPacket &packet, std::string &problem) {
    if (bad_) return Result::Bad;
    // The 4-byte length field must be present before anything can be decided.
    if (pending_.size() < 4) return Result::NeedMore;
    // The big-endian length counts the whole packet, header included: 00 00 00 0B is 11, a packet
    // with no data.
    const uint32_t length = (static_cast<uint32_t>(pending_[0]) << 24) |
                            (static_cast<uint32_t>(pending_[1]) << 16) |
                            (static_cast<uint32_t>(pending_[2]) << 8) | pending_[3];
    if (length < kJdwpHeaderSize || length > kJdwpMaxPacket) {
        bad_ = true;
        // Later calls return Bad at once; clearing drops bytes that can never be parsed.
        pending_.clear();
        problem =
            length < kJdwpHeaderSize
                ? "a packet of " + std::to_string(length) + " bytes is shorter than its header"
                : "a packet of " + std::to_string(length) + " bytes is over the limit of " +
                      std::to_string(kJdwpMaxPacket);
        return Result::Bad;
    }
    // The packet waits until all its length bytes have arrived; bytes of the next packet may
    // follow.
    if (pending_.size() < length) return Result::NeedMore;
    // pending_ holds at least length, and so at least 11, bytes here, so these header reads never
    // run past the end.
    JdwpInput header(pending_);
    header.u32();
    packet.id = header.u32();
    packet.flags = header.u8();
    // Bytes 9 and 10 of the header are one error code in a reply, and the command set and command
    // in a command.
    if (packet.flags & kJdwpReplyFlag) {
        packet.errorCode = header.u16();
        packet.commandSet = packet.command = 0;
    } else {
        packet.commandSet = header.u8();
        packet.command = header.u8();
        packet.errorCode = 0;
    }
    packet.data.assign(pending_.begin() + kJdwpHeaderSize, pending_.begin() + length);
    // Only this packet's bytes are removed; the caller calls next again until NeedMore to drain
    // packets already buffered.
    pending_.erase(pending_.begin(), pending_.begin() + length);
    return Result::Packet;
}

bool JdwpInput::take(size_t n) {
    // pos_ never exceeds the size, so the subtraction cannot wrap; once ok is false every later
    // take fails too, so later reads give zeros.
    if (!ok || data_.size() - pos_ < n) {
        ok = false;
        return false;
    }
    return true;
}

uint8_t JdwpInput::u8() {
    if (!take(1)) return 0;
    return data_[pos_++];
}

uint16_t JdwpInput::u16() {
    // The high byte is read in its own statement because the order in which the operands of | are
    // evaluated is unspecified and could swap the bytes; u32 and u64 split their halves for the
    // same reason.
    const uint16_t high = u8();
    return static_cast<uint16_t>((high << 8) | u8());
}

uint32_t JdwpInput::u32() {
    const uint32_t high = u16();
    return (high << 16) | u16();
}

uint64_t JdwpInput::u64() {
    const uint64_t high = u32();
    return (high << 32) | u32();
}

std::string JdwpInput::utf() {
    const uint32_t length = u32();
    // A length past the remaining data, or a failed length read, gives an empty string with ok
    // false.
    if (!take(length)) return {};
    std::string text(data_.begin() + static_cast<long>(pos_),
                     data_.begin() + static_cast<long>(pos_ + length));
    pos_ += length;
    return text;
}

void JdwpOutput::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
}

void JdwpOutput::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
}

void JdwpOutput::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
}

void JdwpOutput::utf(const std::string &text) {
    // The prefix is the byte count of the text, not a count of characters.
    u32(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::vector<uint8_t> jdwpReplyPacket(uint32_t id, uint16_t errorCode,
                                     const std::vector<uint8_t> &data) {
    JdwpOutput out;
    // The length field counts the 11-byte header: 4 bytes of data give 15.
    out.u32(static_cast<uint32_t>(kJdwpHeaderSize + data.size()));
    out.u32(id);
    // The reply flag goes in byte 8, then the error code fills bytes 9 and 10.
    out.u8(kJdwpReplyFlag);
    out.u16(errorCode);
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    return out.bytes;
}

std::vector<uint8_t> jdwpCommandPacket(uint32_t id, uint8_t commandSet, uint8_t command,
                                       const std::vector<uint8_t> &data) {
    JdwpOutput out;
    out.u32(static_cast<uint32_t>(kJdwpHeaderSize + data.size()));
    out.u32(id);
    // Flags 0 marks a command; set and command fill the two bytes a reply uses for its error code.
    out.u8(0);
    out.u8(commandSet);
    out.u8(command);
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    return out.bytes;
}
