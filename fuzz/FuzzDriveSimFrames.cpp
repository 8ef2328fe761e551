// The simulated drive's frame parser: bytes as they arrive on its line, cut
// into requests, each handled and answered (with a fault when the input asks
// for one), and what is left dropped at the silence that follows.
//
// Input: byte 0 chooses the protocol (bit 0), a station number (bit 1),
// broadcast (bit 2); byte 1 a fault (0-12; others none); the rest is the line.

#include "DriveEngine.h"
#include "TypeTable.h"

#include <QCoreApplication>
#include <QtGlobal>

using namespace drivesim;

namespace {
TypeTable *table = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    table = new TypeTable;
    QString error;
    if (!table->load(QStringLiteral(QVL_DATA_DIR "/dat/KX120_V101"), &error))
        qFatal("fuzz: the sample type does not load: %s", qPrintable(error));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    DriveConfig config;
    config.protocol = (data[0] & 1) ? Protocol::Modbus : Protocol::Maker;
    config.station = (data[0] & 2) ? 1 : -1;
    config.broadcast = data[0] & 4;
    DriveEngine engine(config, *table);
    const int kind = data[1];
    if (kind <= int(Fault::Kind::Disappear)) {
        Fault f = Fault::make(Fault::Kind(kind), -1, 5, 0, 3, QByteArray("\x01\x02", 2));
        engine.addFault(f);
    }

    QByteArray rx(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    for (;;) {
        const int length = engine.frameLength(rx);
        if (length > 0 && rx.size() >= length) {
            const QByteArray frame = rx.left(length);
            rx.remove(0, length);
            QList<Emission> out;
            engine.handle(frame, true, &out);
            continue;
        }
        // Nothing more forms a request: the line falls silent.
        if (!rx.isEmpty())
            engine.handleLeftover(rx);
        break;
    }
    return 0;
}
