// The debugger's agent: the MIVO_JDWP setting, the packet reader's limits, a session driven
// over the socket byte by byte, a hostile packet that ends the session while the application
// goes on, and the JDK's jdb attached to an application built by the kit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "archive_support.h"
#include "debug/jdwp_session.h"
#include "debug/jdwp_wire.h"
#include "gtest/gtest.h"
#include "vm_fixture.h"

namespace {

// ---- the setting ----

TEST(JdwpSetting, ReadsTheAgentsSpelling) {
    struct Case {
        const char *text;
        bool ok;
        const char *host;
        int port;
        bool suspend;
        const char *problem;  // part of the reason when refused
    };
    const Case cases[] = {
        {"address=8000", true, "127.0.0.1", 8000, true, ""},
        {"address=localhost:8001,suspend=n", true, "localhost", 8001, false, ""},
        {"transport=dt_socket,server=y,suspend=y,address=9", true, "127.0.0.1", 9, true, ""},
        {"address=*:5005", true, "0.0.0.0", 5005, true, ""},
        {"suspend=n", false, "", 0, false, "address"},
        {"address=0", false, "", 0, false, "port from 1 to 65535"},
        {"address=70000", false, "", 0, false, "port from 1 to 65535"},
        {"address=80x", false, "", 0, false, "port"},
        {"address=:80", false, "", 0, false, "no host"},
        {"address=80,suspend=maybe", false, "", 0, false, "suspend is y or n"},
        {"address=80,server=n", false, "", 0, false, "server is y"},
        {"address=80,transport=dt_shmem", false, "", 0, false, "dt_socket"},
        {"address=80,colour=red", false, "", 0, false, "'colour' is not an entry"},
        {"address=80,", false, "", 0, false, "NAME=VALUE"},
        {"", false, "", 0, false, "NAME=VALUE"},
    };
    for (const Case &c : cases) {
        std::string problem;
        const std::optional<JdwpSetting> setting = parseJdwpSetting(c.text, problem);
        ASSERT_EQ(setting.has_value(), c.ok) << c.text << ": " << problem;
        if (c.ok) {
            EXPECT_EQ(setting->host, c.host) << c.text;
            EXPECT_EQ(setting->port, c.port) << c.text;
            EXPECT_EQ(setting->suspend, c.suspend) << c.text;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
        }
    }
}

// ---- the packet reader ----

TEST(JdwpPacketReader, CutsPacketsFromPiecesAndRefusesBadLengths) {
    JdwpOutput data;
    data.u32(0xDEADBEEF);
    std::vector<uint8_t> stream = jdwpCommandPacket(7, 1, 2, data.bytes);
    const std::vector<uint8_t> reply = jdwpReplyPacket(8, 99, {});
    stream.insert(stream.end(), reply.begin(), reply.end());

    JdwpPacketReader reader;
    JdwpPacket packet;
    std::string problem;
    // Byte by byte: nothing until the first packet is whole.
    for (size_t i = 0; i + 1 < 15; i++) {
        reader.feed(&stream[i], 1);
        ASSERT_EQ(reader.next(packet, problem), JdwpPacketReader::Result::NeedMore) << i;
    }
    reader.feed(&stream[14], stream.size() - 14);
    ASSERT_EQ(reader.next(packet, problem), JdwpPacketReader::Result::Packet);
    EXPECT_EQ(packet.id, 7u);
    EXPECT_EQ(packet.commandSet, 1);
    EXPECT_EQ(packet.command, 2);
    EXPECT_EQ(packet.data, data.bytes);
    ASSERT_EQ(reader.next(packet, problem), JdwpPacketReader::Result::Packet);
    EXPECT_EQ(packet.id, 8u);
    EXPECT_EQ(packet.flags, kJdwpReplyFlag);
    EXPECT_EQ(packet.errorCode, 99);
    EXPECT_TRUE(packet.data.empty());
    EXPECT_EQ(reader.next(packet, problem), JdwpPacketReader::Result::NeedMore);

    struct Bad {
        uint32_t length;
        const char *problem;
    };
    for (const Bad &bad :
         {Bad{10, "shorter than its header"}, Bad{0, "shorter than its header"},
          Bad{kJdwpMaxPacket + 1, "over the limit"}, Bad{0xFFFFFFFFu, "over the limit"}}) {
        JdwpPacketReader hostile;
        JdwpOutput header;
        header.u32(bad.length);
        hostile.feed(header.bytes.data(), header.bytes.size());
        problem.clear();
        EXPECT_EQ(hostile.next(packet, problem), JdwpPacketReader::Result::Bad) << bad.length;
        EXPECT_NE(problem.find(bad.problem), std::string::npos) << problem;
        // Once bad, the stream stays so, whatever follows.
        hostile.feed(stream.data(), stream.size());
        EXPECT_EQ(hostile.next(packet, problem), JdwpPacketReader::Result::Bad);
    }
    // The largest packet allowed passes.
    JdwpPacketReader large;
    const std::vector<uint8_t> big =
        jdwpCommandPacket(1, 1, 1, std::vector<uint8_t>(kJdwpMaxPacket - kJdwpHeaderSize, 0));
    large.feed(big.data(), big.size());
    EXPECT_EQ(large.next(packet, problem), JdwpPacketReader::Result::Packet);
}

// ---- a VM with a debugger's socket ----

std::string buildDir() {
    const char *dir = std::getenv("MIVO_BUILD_DIR");
    return dir ? dir : MIVO_BUILD_DIR;
}

// The application the sessions debug: it computes in its constructor, calls twice() often enough
// in onStart for the second tier to translate it, and ends with the status twice(total), 14.
const char kCounter[] =
    "import mivo.ui.*;\n"
    "public class Counter extends MainWindow {\n"
    "    int total;\n"
    "    String label = \"count\";\n"
    "    float ratio = 1.5f;\n"
    "    int[] values = {4, 5, 6};\n"
    "    public Counter() {\n"
    "        int n = 3;\n"
    "        total = twice(n) + 1;\n"  // line 9
    "    }\n"
    "    int twice(int v) {\n"
    "        int r = v * 2;\n"  // line 12
    "        return r;\n"
    "    }\n"
    "    public void onStart() {\n"
    "        int sum = 0;\n"
    "        for (int i = 0; i < 40; i++) sum += twice(i);\n"
    "        total = sum > 0 ? total : 0;\n"  // line 18
    "        exit(twice(total));\n"
    "    }\n"
    "}\n";

// An application that fails: its constructor stores into an array it never made.
const char kFail[] =
    "import mivo.ui.*;\n"
    "public class Fail extends MainWindow {\n"
    "    int[] cells;\n"
    "    public Fail() {\n"
    "        int k = 4;\n"
    "        cells[k] = 1;\n"  // line 6
    "    }\n"
    "}\n";

// An application that spins until its field says stop: by the time a debugger sets a
// breakpoint in the loop the second tier runs it.
const char kSpin[] =
    "import mivo.ui.*;\n"
    "public class Spin extends MainWindow {\n"
    "    boolean spinning = true;\n"
    "    int spins;\n"
    "    public void onStart() {\n"
    "        while (spinning) {\n"
    "            spins++;\n"  // line 7
    "        }\n"
    "        exit(spins > 0 ? 3 : 4);\n"
    "    }\n"
    "}\n";

// An application whose onStart keeps objects it made in locals: the second tier reads the
// fields of `s` with only a null test, as an object of class Square (or a subclass).
const char kShapes[] =
    "import mivo.ui.*;\n"
    "public class Shapes extends MainWindow {\n"
    "    static class Shape { int size = 2; }\n"
    "    static class Square extends Shape { }\n"
    "    public void onStart() {\n"
    "        Shape plain = new Shape();\n"
    "        Shape s = new Square();\n"
    "        Square other = new Square();\n"
    "        other.size = 5;\n"
    "        int sum = 0;\n"
    "        for (int i = 0; i < 40; i++) sum += s.size;\n"
    "        exit(sum + s.size + plain.size - 2);\n"  // line 12
    "    }\n"
    "}\n";

// An application whose onStart keeps in locals an array it made, read and written from locals
// without a type test in the second tier, and null that meets a Box it made (b.size, read with
// only a null test).
const char kBoxes[] =
    "import mivo.ui.*;\n"
    "public class Boxes extends MainWindow {\n"
    "    static class Box { int size = 3; }\n"
    "    static class BigBox extends Box { }\n"
    "    public void onStart() {\n"
    "        int[] counts = new int[4];\n"
    "        int[] spare = new int[4];\n"
    "        spare[1] = 40;\n"
    "        Box b = null;\n"
    "        Box other = new Box();\n"
    "        Box big = new BigBox();\n"
    "        if (counts.length == 4) b = new Box();\n"                  // line 12
    "        for (int i = 0; i < counts.length; i++) counts[i] = i;\n"  // line 13
    "        exit(spare[1] + b.size + big.size + other.size - 6);\n"
    "    }\n"
    "}\n";

// An application that spins calling a getter, which the second tier runs without a frame once
// the loop runs translated.
const char kLevels[] =
    "import mivo.ui.*;\n"
    "public class Levels extends MainWindow {\n"
    "    boolean spinning = true;\n"
    "    int level = 2;\n"
    "    int level() {\n"
    "        return level;\n"  // line 6
    "    }\n"
    "    public void onStart() {\n"
    "        int sum = 0;\n"
    "        while (spinning) sum += level();\n"  // line 10
    "        exit(level());\n"
    "    }\n"
    "}\n";

// Builds the application `name` from its source with the kit, as counter.tsk.
void buildApp(const TempDir &dir, const std::string &name, const char *source) {
    writeFile(dir.file("counter/" + name + ".java"), source);
    writeFile(dir.file("events.txt"), "");
    ProcessOptions options;
    options.workingDir = dir.path();
    const ProcessResult built = runProcess(std::string(MIVO_SOURCE_DIR) + "/tools/mivo-app",
                                           {"-C", buildDir(), "counter"}, options);
    ASSERT_EQ(built.status, 0) << built.err;
}

void buildCounter(const TempDir &dir) {
    buildApp(dir, "Counter", kCounter);
}

StartedProcess startDebuggedCounter(const TempDir &dir, const std::string &setting) {
    ProcessOptions options = headlessOptions(dir);
    options.env["MIVO_JDWP"] = setting;
    return startProcess(buildExecutable("mivo"), {"Counter", "counter.tsk"}, options);
}

// A debugger's end of the socket, speaking the protocol byte by byte.
class RawDebugger {
  public:
    // Connects (the VM may still be starting) and exchanges the handshake.
    bool attach(int port) {
        for (int attempt = 0; attempt < 200; attempt++) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) break;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fd_ < 0) return false;
        sendBytes(std::vector<uint8_t>{'J', 'D', 'W', 'P', '-', 'H', 'a', 'n', 'd', 's', 'h', 'a',
                                       'k', 'e'});
        std::vector<uint8_t> answer;
        return readBytes(answer, 14) &&
               std::string(answer.begin(), answer.end()) == "JDWP-Handshake";
    }
    ~RawDebugger() {
        if (fd_ >= 0) close(fd_);
    }

    void sendBytes(const std::vector<uint8_t> &bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    bool readBytes(std::vector<uint8_t> &out, size_t count) {
        out.clear();
        while (out.size() < count) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, 20000) <= 0) return false;
            uint8_t buffer[4096];
            const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (n <= 0) return false;
            out.insert(out.end(), buffer, buffer + n);
        }
        return true;
    }

    // The next packet, or false when the VM closed the connection.
    bool readPacket(JdwpPacket &packet) {
        std::string problem;
        for (;;) {
            const JdwpPacketReader::Result result = reader_.next(packet, problem);
            if (result == JdwpPacketReader::Result::Packet) return true;
            if (result == JdwpPacketReader::Result::Bad) return false;
            std::vector<uint8_t> bytes;
            if (!readBytes(bytes, 1)) return false;
            reader_.feed(bytes.data(), bytes.size());
        }
    }

    // Sends a command and returns its reply.
    JdwpPacket command(uint8_t set, uint8_t cmd, const JdwpOutput &data = JdwpOutput()) {
        const uint32_t id = nextId_++;
        sendBytes(jdwpCommandPacket(id, set, cmd, data.bytes));
        JdwpPacket packet;
        while (readPacket(packet)) {
            if ((packet.flags & kJdwpReplyFlag) && packet.id == id) return packet;
            events.push_back(packet);
        }
        ADD_FAILURE() << "no reply to " << int(set) << "/" << int(cmd);
        return JdwpPacket();
    }

    // The next event, taking those that came with replies first.
    bool nextEvent(JdwpPacket &packet) {
        if (!events.empty()) {
            packet = events.front();
            events.erase(events.begin());
            return true;
        }
        return readPacket(packet);
    }

    std::vector<JdwpPacket> events;

  private:
    int fd_ = -1;
    uint32_t nextId_ = 1;
    JdwpPacketReader reader_;
};

TEST(JdwpAgent, ServesASessionFromStartToEnd) {
    TempDir dir;
    buildCounter(dir);
    const int port = freeLoopbackPort();
    StartedProcess vm = startDebuggedCounter(dir, "address=" + std::to_string(port));
    RawDebugger debugger;
    ASSERT_TRUE(debugger.attach(port));

    // VM_START, with the VM suspended.
    JdwpPacket event;
    ASSERT_TRUE(debugger.nextEvent(event));
    {
        JdwpInput in(event.data);
        EXPECT_EQ(event.commandSet, 64);
        EXPECT_EQ(event.command, 100);
        EXPECT_EQ(in.u8(), 2);  // suspend all
        EXPECT_EQ(in.u32(), 1u);
        EXPECT_EQ(in.u8(), 90);
    }
    JdwpPacket sizes = debugger.command(1, 7);
    EXPECT_EQ(sizes.errorCode, 0);
    EXPECT_EQ(sizes.data.size(), 20u);
    EXPECT_EQ(debugger.command(1, 99).errorCode, 99);  // no such command: not implemented
    // A command cut short is refused, not read past its end.
    JdwpOutput shortId;
    shortId.u32(1);
    EXPECT_EQ(debugger.command(11, 1, shortId).errorCode, 103);

    // The thread and its group.
    JdwpPacket threads = debugger.command(1, 4);
    JdwpInput threadList(threads.data);
    ASSERT_EQ(threadList.u32(), 1u);
    JdwpOutput thread;
    thread.u64(threadList.u64());
    EXPECT_EQ(debugger.command(11, 10, thread).errorCode, 99);  // ThreadReference.Stop
    JdwpPacket name = debugger.command(11, 1, thread);
    JdwpInput nameIn(name.data);
    EXPECT_EQ(nameIn.utf(), "main");
    JdwpPacket status = debugger.command(11, 4, thread);
    JdwpInput statusIn(status.data);
    EXPECT_EQ(statusIn.u32(), 1u);
    EXPECT_EQ(statusIn.u32(), 1u);  // suspended

    // Stop when Counter is prepared.
    JdwpOutput request;
    request.u8(8);  // CLASS_PREPARE
    request.u8(2);  // suspend all
    request.u32(1);
    request.u8(5);  // ClassMatch
    request.utf("Counter");
    JdwpPacket set = debugger.command(15, 1, request);
    ASSERT_EQ(set.errorCode, 0);
    const uint32_t requestId = JdwpInput(set.data).u32();
    ASSERT_EQ(debugger.command(1, 9).errorCode, 0);  // Resume

    ASSERT_TRUE(debugger.nextEvent(event));
    uint64_t counterId = 0;
    {
        JdwpInput in(event.data);
        EXPECT_EQ(in.u8(), 2);
        EXPECT_EQ(in.u32(), 1u);
        EXPECT_EQ(in.u8(), 8);
        EXPECT_EQ(in.u32(), requestId);
        in.u64();  // the thread
        EXPECT_EQ(in.u8(), 1);
        counterId = in.u64();
        EXPECT_EQ(in.utf(), "LCounter;");
        EXPECT_TRUE(in.ok);
    }
    // Its superclass, its source, its methods, and a method's lines and locals.
    JdwpOutput counter;
    counter.u64(counterId);
    JdwpPacket super = debugger.command(3, 1, counter);
    JdwpOutput superId;
    superId.u64(JdwpInput(super.data).u64());
    JdwpPacket superName = debugger.command(2, 1, superId);
    EXPECT_EQ(JdwpInput(superName.data).utf(), "Lmivo/ui/MainWindow;");
    JdwpPacket source = debugger.command(2, 7, counter);
    EXPECT_EQ(JdwpInput(source.data).utf(), "Counter.java");

    JdwpPacket methods = debugger.command(2, 5, counter);
    JdwpInput methodsIn(methods.data);
    uint64_t twiceId = 0;
    std::vector<std::string> seen;
    for (uint32_t n = methodsIn.u32(); n > 0 && methodsIn.ok; n--) {
        const uint64_t id = methodsIn.u64();
        const std::string methodName = methodsIn.utf();
        seen.push_back(methodName + methodsIn.utf());
        methodsIn.u32();
        if (methodName == "twice") twiceId = id;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"<init>()V", "onStart()V", "twice(I)I"}));
    JdwpOutput twice;
    twice.u64(counterId);
    twice.u64(twiceId);
    JdwpPacket lines = debugger.command(6, 1, twice);
    JdwpInput linesIn(lines.data);
    linesIn.u64();
    linesIn.u64();
    std::vector<uint32_t> lineNumbers;
    for (uint32_t n = linesIn.u32(); n > 0 && linesIn.ok; n--) {
        linesIn.u64();
        lineNumbers.push_back(linesIn.u32());
    }
    EXPECT_EQ(lineNumbers, (std::vector<uint32_t>{12, 13}));
    JdwpPacket variables = debugger.command(6, 2, twice);
    ASSERT_EQ(variables.errorCode, 0);
    JdwpInput variablesIn(variables.data);
    EXPECT_EQ(variablesIn.u32(), 2u);  // argument slots, this included
    std::vector<std::string> locals;
    for (uint32_t n = variablesIn.u32(); n > 0 && variablesIn.ok; n--) {
        variablesIn.u64();
        const std::string localName = variablesIn.utf();
        locals.push_back(localName + ":" + variablesIn.utf());
        variablesIn.u32();
        variablesIn.u32();
    }
    EXPECT_EQ(locals, (std::vector<std::string>{"this:LCounter;", "v:I", "r:I"}));
    // The library's String is java.lang.String to the debugger.
    JdwpOutput stringSignature;
    stringSignature.utf("Ljava/lang/String;");
    JdwpPacket strings = debugger.command(1, 2, stringSignature);
    EXPECT_EQ(JdwpInput(strings.data).u32(), 1u);

    // On to the end: VM_DEATH, and the application's own status.
    ASSERT_EQ(debugger.command(1, 9).errorCode, 0);
    ASSERT_TRUE(debugger.nextEvent(event));
    {
        JdwpInput in(event.data);
        in.u8();
        EXPECT_EQ(in.u32(), 1u);
        EXPECT_EQ(in.u8(), 99);
    }
    const ProcessResult ended = finishProcess(vm);
    EXPECT_EQ(ended.status, 14) << ended.err;
}

TEST(JdwpAgent, AHostilePacketEndsTheSessionAndTheApplicationGoesOn) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *line;
    };
    const Case cases[] = {
        {{0x7F, 0xFF, 0xFF, 0xFF}, "over the limit"},
        {{0, 0, 0, 3, 1, 2, 3}, "shorter than its header"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        buildCounter(dir);
        const int port = freeLoopbackPort();
        StartedProcess vm = startDebuggedCounter(dir, "address=" + std::to_string(port));
        RawDebugger debugger;
        ASSERT_TRUE(debugger.attach(port));
        JdwpPacket event;
        ASSERT_TRUE(debugger.nextEvent(event));
        debugger.sendBytes(c.bytes);
        EXPECT_FALSE(debugger.readPacket(event));  // the VM closed the session
        const ProcessResult ended = finishProcess(vm);
        EXPECT_EQ(ended.status, 14) << ended.err;
        EXPECT_NE(ended.err.find("mivo: the debugger's session ended: "), std::string::npos)
            << ended.err;
        EXPECT_NE(ended.err.find(c.line), std::string::npos) << ended.err;
    }
}

TEST(JdwpAgent, AWrongSettingFailsTheStartAndNoSettingOpensNothing) {
    TempDir dir;
    buildCounter(dir);
    ProcessOptions options = headlessOptions(dir);
    options.env["MIVO_JDWP"] = "address=localhost";
    ProcessResult ran = runProcess(buildExecutable("mivo"), {"Counter", "counter.tsk"}, options);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("mivo: MIVO_JDWP='address=localhost' is not read: address "
                           "'localhost' needs a port"),
              std::string::npos)
        << ran.err;

    options.env["MIVO_JDWP"] = std::nullopt;
    ran = runProcess(buildExecutable("mivo"), {"Counter", "counter.tsk"}, options);
    EXPECT_EQ(ran.status, 14);
    EXPECT_EQ(ran.err.find("debugger"), std::string::npos) << ran.err;
}

// ---- object IDs over collections ----

JdwpSession *observedSession = nullptr;

// A session over an in-process VM, with the collector's observers the agent would register.
class SessionOverVm {
  public:
    SessionOverVm()
        : session_([this](const std::vector<uint8_t> &bytes) {
              reader_.feed(bytes.data(), bytes.size());
          }) {
        observedSession = &session_;
        setCollectorObservers([] { observedSession->markKeptObjects(); },
                              [](ObjectRef ref) { observedSession->objectFreed(ref); });
    }
    ~SessionOverVm() {
        setCollectorObservers(nullptr, nullptr);
        observedSession = nullptr;
    }

    // Runs one command; its reply's error code (the reply's data stays in reply()).
    uint16_t command(uint8_t set, uint8_t cmd, const JdwpOutput &args) {
        JdwpPacket packet;
        std::string problem;
        JdwpPacketReader in;
        const std::vector<uint8_t> bytes = jdwpCommandPacket(nextId_++, set, cmd, args.bytes);
        in.feed(bytes.data(), bytes.size());
        EXPECT_EQ(in.next(packet, problem), JdwpPacketReader::Result::Packet);
        session_.handle(packet);
        EXPECT_EQ(reader_.next(reply_, problem), JdwpPacketReader::Result::Packet);
        return reply_.errorCode;
    }
    const std::vector<uint8_t> &reply() const { return reply_.data; }

    uint64_t createString(const std::string &text) {
        JdwpOutput args;
        args.utf(text);
        EXPECT_EQ(command(1, 11, args), 0);
        return JdwpInput(reply()).u64();
    }

    // StringReference.Value: the text, or "error N".
    std::string value(uint64_t id) {
        JdwpOutput args;
        args.u64(id);
        const uint16_t error = command(10, 1, args);
        return error ? "error " + std::to_string(error) : JdwpInput(reply()).utf();
    }

    bool collected(uint64_t id) {
        JdwpOutput args;
        args.u64(id);
        EXPECT_EQ(command(9, 9, args), 0);
        return JdwpInput(reply()).u8() != 0;
    }

  private:
    JdwpSession session_;
    JdwpPacketReader reader_;
    JdwpPacket reply_;
    uint32_t nextId_ = 1;
};

TEST(JdwpObjectIds, AnIdKeptPastItsObjectNamesNoOtherAndAKeptObjectStays) {
    TestVm vm;
    SessionOverVm debugger;
    const uint64_t first = debugger.createString("first \xc3\xa9");  // UTF-8 from the debugger
    EXPECT_EQ(debugger.value(first), "first \xc3\xa9");
    gc();
    EXPECT_TRUE(debugger.collected(first));
    EXPECT_EQ(debugger.value(first), "error 20");  // INVALID_OBJECT
    // A new object, probably on the freed handle, gets another ID; the old one stays invalid.
    const uint64_t second = debugger.createString("second");
    EXPECT_NE(second, first);
    EXPECT_EQ(debugger.value(second), "second");
    EXPECT_EQ(debugger.value(first), "error 20");
    JdwpOutput id;
    id.u64(second);
    EXPECT_EQ(debugger.command(9, 7, id), 0);  // DisableCollection
    gc();
    EXPECT_FALSE(debugger.collected(second));
    EXPECT_EQ(debugger.value(second), "second");
    EXPECT_EQ(debugger.command(9, 8, id), 0);  // EnableCollection
    gc();
    EXPECT_TRUE(debugger.collected(second));
}

// ---- the JDK's jdb ----

// Whether a socket listens on the port, as the kernel's table of TCP sockets says (a probing
// connection would count as a debugger's).
bool listening(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::string text = readWholeFile(table);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            // "sl local_address rem_address st ...": the local port, then the state 0A (LISTEN).
            const size_t local = line.find(wanted);
            if (local != std::string::npos && line.find(" 0A ", local) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool waitListening(int port) {
    for (int attempt = 0; attempt < 400; attempt++) {
        if (listening(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// jdb with a pipe on its standard input: each command is typed once the output shows what
// the previous one should print.
class Jdb {
  public:
    explicit Jdb(int port) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            const std::string address = "127.0.0.1:" + std::to_string(port);
            execlp("jdb", "jdb", "-attach", address.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toJdb_ = in[1];
        fromJdb_ = out[0];
    }
    ~Jdb() { kill(); }

    // Ends jdb (it has normally ended by itself with the VM).
    void kill() {
        if (toJdb_ >= 0) close(toJdb_);
        if (fromJdb_ >= 0) close(fromJdb_);
        toJdb_ = fromJdb_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    // Reads until `text` appears after what was read before; false after 30 s without it.
    bool waitFor(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const size_t at = transcript.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd waiting{fromJdb_, POLLIN, 0};
            if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(fromJdb_, buffer, sizeof buffer);
            if (n <= 0) return false;
            transcript.append(buffer, static_cast<size_t>(n));
        }
    }

    void type(const std::string &line) {
        transcript += "<< " + line + "\n";
        seen_ = transcript.size();
        const std::string text = line + "\n";
        ASSERT_EQ(write(toJdb_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string transcript;

  private:
    pid_t pid_ = -1;
    int toJdb_ = -1;
    int fromJdb_ = -1;
    size_t seen_ = 0;
};

struct JdbStep {
    const char *command;  // typed ("" for none), then the texts it must print in order
    std::vector<std::string> expected;
};

// Types each step's command and waits for its texts; stops at the first that does not come.
void runSteps(Jdb &jdb, const std::vector<JdbStep> &steps);

// Runs jdb's session against the Counter application, checking each step's output; returns the
// VM's result.
ProcessResult jdbSession(const std::vector<JdbStep> &steps, const char *hotThreshold = nullptr,
                         const char *appClass = "Counter") {
    TempDir dir;
    const std::string app = appClass;
    buildApp(dir, app,
             app == "Fail"     ? kFail
             : app == "Spin"   ? kSpin
             : app == "Shapes" ? kShapes
             : app == "Boxes"  ? kBoxes
             : app == "Levels" ? kLevels
                               : kCounter);
    const int port = freeLoopbackPort();
    ProcessOptions options = headlessOptions(dir);
    options.env["MIVO_JDWP"] = "address=" + std::to_string(port);
    if (hotThreshold) options.env["MIVO_HOT_THRESHOLD"] = hotThreshold;
    StartedProcess vm = startProcess(buildExecutable("mivo"), {appClass, "counter.tsk"}, options);
    EXPECT_TRUE(waitListening(port));
    // jdb ends before the VM is waited for: a session that failed half-way leaves the VM
    // suspended until its debugger goes.
    Jdb jdb(port);
    runSteps(jdb, steps);
    jdb.kill();
    return finishProcess(vm);
}

void runSteps(Jdb &jdb, const std::vector<JdbStep> &steps) {
    for (const JdbStep &step : steps) {
        if (*step.command) jdb.type(step.command);
        bool found = true;
        for (const std::string &text : step.expected) {
            found = jdb.waitFor(text);
            EXPECT_TRUE(found) << "after '" << step.command << "' no '" << text << "' in:\n"
                               << jdb.transcript;
            if (!found) break;
        }
        if (!found) break;
    }
}

TEST(JdwpJdb, AttachesListsTheThreadAndRunsTheApplicationToItsEnd) {
    const ProcessResult ended = jdbSession({
        {"", {"VM Started:", "No frames on the current call stack", "main[1] "}},
        {"threads", {"Group main:", "(java.lang.Thread)", "main", "running", "main[1] "}},
        {"threadgroups", {"(java.lang.ThreadGroup)", "main", "main[1] "}},
        {"cont", {"The application exited"}},
    });
    EXPECT_EQ(ended.status, 14) << ended.err;
}

TEST(JdwpJdb, StopsAtALineShowsTheStateAndChangesALocal) {
    const ProcessResult ended = jdbSession({
        {"", {"VM Started", "main[1] "}},
        {"stop at Counter:12", {"Deferring breakpoint Counter:12", "main[1] "}},
        {"cont",
         {"Set deferred breakpoint Counter:12", "Breakpoint hit:", "Counter.twice(), line=12 bci=0",
          "main[1] "}},
        {"where",
         {"[1] Counter.twice (Counter.java:12)", "[2] Counter.<init> (Counter.java:9)",
          "main[1] "}},
        {"locals", {"Method arguments:", "v = 3", "Local variables:", "main[1] "}},
        {"print v", {"v = 3", "main[1] "}},
        {"print this.ratio", {"this.ratio = 1.5", "main[1] "}},
        {"print label", {"label = \"count\"", "main[1] "}},
        {"print values[1]", {"values[1] = 5", "main[1] "}},
        {"print values.length", {"values.length = 3", "main[1] "}},
        {"dump this",
         {"this = {", "total: 0", "label: \"count\"", "ratio: 1.5", "values: instance of int[3]",
          "mivo.ui.Control.width: 160", "}", "main[1] "}},
        // The constructor then computes with the new value: total = 21, the status 42.
        {"set v = 10", {"v = 10 = 10", "main[1] "}},
        {"clear Counter:12", {"Removed: breakpoint Counter:12", "main[1] "}},
        {"cont", {"The application exited"}},
    });
    EXPECT_EQ(ended.status, 42) << ended.err;
}

TEST(JdwpJdb, StopsInAMethodTheSecondTierTranslated) {
    // By line 18 twice() has run 41 times and is translated (the threshold is 16); a breakpoint
    // set in it then sends it back to the first tier, where the next call stops.
    const ProcessResult ended = jdbSession({
        {"", {"VM Started", "main[1] "}},
        {"stop at Counter:18", {"Deferring breakpoint Counter:18", "main[1] "}},
        {"cont", {"Breakpoint hit:", "Counter.onStart(), line=18", "main[1] "}},
        {"print sum", {"sum = 1560", "main[1] "}},
        {"stop at Counter:12", {"Set breakpoint Counter:12", "main[1] "}},
        {"cont", {"Breakpoint hit:", "Counter.twice(), line=12 bci=0", "main[1] "}},
        {"where",
         {"[1] Counter.twice (Counter.java:12)", "[2] Counter.onStart (Counter.java:19)",
          "main[1] "}},
        {"print v", {"v = 7", "main[1] "}},
        {"cont", {"The application exited"}},
    });
    EXPECT_EQ(ended.status, 14) << ended.err;
}

TEST(JdwpJdb, AVmErrorStopsAsAnUncaughtExceptionAtItsLine) {
    const ProcessResult ended = jdbSession(
        {
            {"", {"Set uncaught java.lang.Throwable", "VM Started:", "main[1] "}},
            {"cont",
             {"Exception occurred: java.lang.NullPointerException (uncaught)", "Fail.<init>(),",
              "line=6", "main[1] "}},
            {"where", {"[1] Fail.<init> (Fail.java:6)", "main[1] "}},
            {"locals", {"Local variables:", "k = 4", "main[1] "}},
            {"cont", {"The application exited"}},
        },
        nullptr, "Fail");
    // Then the application ends as it does without a debugger.
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("mivo: error: null array access\n  at Fail.<init>(Fail.java:6)"),
              std::string::npos)
        << ended.err;
}

TEST(JdwpJdb, StepsLineByLineIntoOverAndOutOfCalls) {
    const ProcessResult ended = jdbSession({
        {"", {"VM Started", "main[1] "}},
        {"stop at Counter:9", {"Deferring breakpoint Counter:9", "main[1] "}},
        {"cont", {"Breakpoint hit:", "Counter.<init>(), line=9", "main[1] "}},
        {"step", {"Step completed:", "Counter.twice(), line=12 bci=0", "main[1] "}},
        {"next", {"Step completed:", "Counter.twice(), line=13", "main[1] "}},
        {"locals", {"v = 3", "r = 6", "main[1] "}},
        // Fields and array elements of the application's objects take new values, a String
        // made by the debugger among them.
        {"set label = \"hi\"", {"label = \"hi\" = \"hi\"", "main[1] "}},
        {"print label", {"label = \"hi\"", "main[1] "}},
        {"set values[2] = 9", {"values[2] = 9 = 9", "main[1] "}},
        {"print values[2]", {"values[2] = 9", "main[1] "}},
        {"step up", {"Step completed:", "Counter.<init>(), line=9", "main[1] "}},
        {"where", {"[1] Counter.<init> (Counter.java:9)", "main[1] "}},
        {"next", {"Step completed:", "Counter.<init>(), line=10", "main[1] "}},
        // The constructor returns to the VM: the step ends in the next method that runs.
        {"next", {"Step completed:", "Counter.onStart(), line=16 bci=0", "main[1] "}},
        {"next", {"Step completed:", "Counter.onStart(), line=17", "main[1] "}},
        // Over the whole loop, twice() translated on the way; the loop's own instructions ran
        // whole under the step's breakpoints.
        {"next", {"Step completed:", "Counter.onStart(), line=18", "main[1] "}},
        {"print sum", {"sum = 1560", "main[1] "}},
        {"clear Counter:9", {"Removed: breakpoint Counter:9", "main[1] "}},
        {"cont", {"The application exited"}},
    });
    EXPECT_EQ(ended.status, 14) << ended.err;
}

TEST(JdwpJdb, StepsByInstructionThroughCalls) {
    // Line 19 is exit(twice(total)): stepping by instruction runs the calls' own instructions
    // under breakpoints, into twice() and out again.
    const ProcessResult ended = jdbSession({
        {"", {"VM Started", "main[1] "}},
        {"stop at Counter:19", {"Deferring breakpoint Counter:19", "main[1] "}},
        {"cont", {"Breakpoint hit:", "Counter.onStart(), line=19", "main[1] "}},
        {"stepi", {"Step completed:", "Counter.onStart(), line=19", "main[1] "}},
        {"stepi", {"Step completed:", "Counter.onStart(), line=19", "main[1] "}},
        {"stepi", {"Step completed:", "Counter.onStart(), line=19", "main[1] "}},
        {"stepi", {"Step completed:", "Counter.onStart(), line=19", "main[1] "}},
        {"stepi", {"Step completed:", "Counter.twice(), line=12 bci=0", "main[1] "}},
        {"print v", {"v = 7", "main[1] "}},
        {"step up", {"Step completed:", "Counter.onStart(), line=19", "main[1] "}},
        {"cont", {"The application exited"}},
    });
    EXPECT_EQ(ended.status, 14) << ended.err;
}

TEST(JdwpJdb, StopsALoopTheSecondTierRunsAndChangesAField) {
    const ProcessResult ended = jdbSession(
        {
            {"", {"VM Started", "main[1] "}},
            {"cont", {"> "}},
            // Suspended where it runs, in the second tier: its frame is there to see and to
            // step from.
            {"suspend", {"All threads suspended."}},
            {"thread 1", {"main[1] "}},
            {"where", {"[1] Spin.onStart (Spin.java:", "main[1] "}},
            {"next", {"Step completed:", "Spin.onStart(), line=", "main[1] "}},
            {"cont", {"> "}},
            // Set while the loop runs translated: the loop leaves the second tier.
            // jdb's answer and the event may come in either order.
            {"stop at Spin:7", {"Breakpoint hit:", "Spin.onStart(), line=7", "main[1] "}},
            {"where", {"[1] Spin.onStart (Spin.java:7)", "main[1] "}},
            {"set spinning = false", {"spinning = false = false", "main[1] "}},
            {"clear Spin:7", {"Removed: breakpoint Spin:7", "main[1] "}},
            {"cont", {"The application exited"}},
        },
        nullptr, "Spin");
    EXPECT_EQ(ended.status, 3) << ended.err;
}

TEST(JdwpJdb, ALocalHoldingAnObjectTheMethodMadeTakesOnlyItsClass) {
    // The second tier reads s.size with only a null test, s being an object the method made as
    // a Square. A Shape would break that: the VM refuses it (TYPE_MISMATCH, which jdb shows as
    // an exception), though it fits the declared type. Another Square is taken.
    const ProcessResult ended = jdbSession(
        {
            {"", {"VM Started", "main[1] "}},
            {"stop at Shapes:12", {"Deferring breakpoint Shapes:12", "main[1] "}},
            {"cont", {"Breakpoint hit:", "Shapes.onStart(), line=12", "main[1] "}},
            {"print sum", {"sum = 80", "main[1] "}},
            {"set s = plain", {"com.sun.jdi.InconsistentDebugInfoException", "main[1] "}},
            {"print s.size", {"s.size = 2", "main[1] "}},
            {"set s = other", {"main[1] "}},
            {"print s.size", {"s.size = 5", "main[1] "}},
            {"cont", {"The application exited"}},
        },
        nullptr, "Shapes");
    EXPECT_EQ(ended.status, 85) << ended.err;
}

TEST(JdwpJdb, ALocalThatMeetsWhatTheMethodMadeKeepsItsKind) {
    // At line 12, b is null and meets a Box the method makes: b.size is read with only a null
    // test as a Box's field, so a BigBox there is refused, though it fits the declared type;
    // another Box is taken. At line 13, counts holds an int array the method made: another int
    // array is taken, and the loop fills that one.
    const ProcessResult ended = jdbSession(
        {
            {"", {"VM Started", "main[1] "}},
            {"stop at Boxes:12", {"Deferring breakpoint Boxes:12", "main[1] "}},
            {"cont", {"Breakpoint hit:", "Boxes.onStart(), line=12", "main[1] "}},
            {"set b = big", {"com.sun.jdi.InconsistentDebugInfoException", "main[1] "}},
            {"set b = other", {"main[1] "}},
            {"print b.size", {"b.size = 3", "main[1] "}},
            {"stop at Boxes:13", {"Set breakpoint Boxes:13", "main[1] "}},
            {"cont", {"Breakpoint hit:", "Boxes.onStart(), line=13", "main[1] "}},
            {"set counts = spare", {"main[1] "}},
            {"cont", {"The application exited"}},
        },
        nullptr, "Boxes");
    // spare[1] is 1 once the loop has filled spare; b is the Box made at line 12.
    EXPECT_EQ(ended.status, 4) << ended.err;
}

TEST(JdwpJdb, StopsInAGetterTheSecondTierCallsWithoutAFrame) {
    // The loop runs translated and calls level() without a frame. A breakpoint set in level()
    // sends it back to the first tier, so the next call makes its frame and stops there.
    const ProcessResult ended = jdbSession(
        {
            {"", {"VM Started", "main[1] "}},
            {"cont", {"> "}},
            // Once the loop runs (its class loaded, so the breakpoint is set at once, not
            // deferred to a class load that is over)...
            {"suspend", {"All threads suspended."}},
            {"thread 1", {"main[1] "}},
            {"where", {"[1] Levels.onStart (Levels.java:10)", "main[1] "}},
            {"cont", {"> "}},
            // ... jdb's answer and the event may come in either order.
            {"stop at Levels:6", {"Breakpoint hit:", "Levels.level(), line=6", "main[1] "}},
            {"where",
             {"[1] Levels.level (Levels.java:6)", "[2] Levels.onStart (Levels.java:10)",
              "main[1] "}},
            {"set spinning = false", {"spinning = false = false", "main[1] "}},
            {"set level = 7", {"level = 7 = 7", "main[1] "}},
            {"clear Levels:6", {"Removed: breakpoint Levels:6", "main[1] "}},
            {"cont", {"The application exited"}},
        },
        nullptr, "Levels");
    EXPECT_EQ(ended.status, 7) << ended.err;
}

}  // namespace
