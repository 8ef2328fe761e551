// Answers of both protocols as the one exchange meets them: a request about a
// parameter of the sample drive goes out on a fake port, and the input comes
// back as the answer, whole or in two pieces, to be checked and decoded.
//
// Input: byte 0 chooses the protocol (bit 0), the command (bit 1: write),
// a station byte (bit 2), no check of the sum or CRC (bit 3) and an answer in
// two pieces (bit 4); byte 1 the parameter row; byte 2 where the answer is
// cut; the rest is the answer.

#include "FuzzSupport.h"

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "support/FakeClock.h"
#include "support/FakePort.h"

using namespace qvl;

namespace {
FakeClock *fakeClock = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    fakeClock = new FakeClock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const quint8 flags = data[0];
    const int rows = qMax(1, Model.ParaLastIndex + 1);
    const int row = data[1] % rows;
    const int cut = data[2];
    const QByteArray answer = fuzz::bytesOf(data + 3, size - 3);

    auto port = std::make_shared<FakePort>(*fakeClock);
    const bool pieces = flags & 0x10;
    port->onWrite = [&](const QByteArray &) {
        if (pieces) {
            port->feed(answer.left(cut), 1);
            port->feed(answer.mid(cut), 30);
        } else {
            port->feed(answer, 1);
        }
    };
    Link.CommHandle = port;
    Link.CommPortOpen = 1;

    const FrameProtocol protocol = (flags & 1) ? FrameProtocol::Modbus : FrameProtocol::Maker;
    const bool write = flags & 2;
    FrameRequest request = frameRequest(protocol, rowComNo(row), write ? QStringLiteral("0001") : QString(),
                                        write ? QStringLiteral("W") : QStringLiteral("R"));
    request.is32Bit = isRow32Bit(row);
    request.longRead = !write && isLongReadComNo(request.comNo);
    if (flags & 4)
        request.station = 1;
    EncodedFrame frame = encodeRequest(request);
    if (flags & 8)
        frame.answer.checkSum = false;
    ExchangeOptions options;
    options.protocol = protocol;
    options.addressing = ExchangeOptions::Addressing::Given;
    options.station = request.station;
    options.timeoutMs = 50;
    options.lamp = false;
    options.logFailure = false;
    exchange(frame, options);

    Link.CommHandle.reset();
    Link.CommPortOpen = 0;
    return 0;
}
