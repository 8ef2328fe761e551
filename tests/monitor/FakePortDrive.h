#pragma once
// The sample drive's engine answering on the fake port on the fake clock,
// as COM1 of the program ini (the maker's protocol, 19200 bps): the
// monitoring window's link check and reads go through the real exchange,
// and a test chooses which reads of a number get no answer (each costs the
// link's time-out).
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

#include "DriveEngine.h"
#include "TypeTable.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

namespace qvl::test {

class FakePortDrive {
public:
    // The engine answers this long after a request.
    static constexpr int kAnswerMs = 10;
    // The link's time-out: what a read without an answer costs.
    static constexpr int kTimeoutMs = 200;

    // Loads the sample drive into `folder` and serves it on COM1.
    ::testing::AssertionResult serve(ProgramFolder &folder, bool modbus = false)
    {
        if (!loadSampleDrive(folder))
            return ::testing::AssertionFailure() << "the sample drive did not load";
        QString error;
        if (!m_types.load(App.TypeFolder, &error))
            return ::testing::AssertionFailure() << error.toStdString();
        drivesim::DriveConfig config;
        config.protocol = modbus ? drivesim::Protocol::Modbus : drivesim::Protocol::Maker;
        engine = std::make_unique<drivesim::DriveEngine>(config, m_types);
        FakeClock *clock = &folder.fakeClock;
        setPortOpener([this, clock](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            port = std::make_shared<FakePort>(*clock, device);
            port->onWrite = [this](const QByteArray &request) { answer(request); };
            return port;
        });
        pointCom1At(QStringLiteral("fake-1"), modbus, kTimeoutMs);
        return ::testing::AssertionSuccess();
    }

    // The reads of `number` (four hex digits) whose ordinal from now on
    // (from 0) is in `ordinals` get no answer.
    void failReads(const QString &number, const QSet<int> &ordinals)
    {
        m_failing[number] = ordinals;
        m_reads[number] = 0;
    }
    // Requests about `number` since its last failReads (or the start).
    int reads(const QString &number) const { return m_reads.value(number); }

    std::unique_ptr<drivesim::DriveEngine> engine;
    std::shared_ptr<FakePort> port;

private:
    void answer(const QByteArray &request)
    {
        QList<drivesim::Emission> out;
        const drivesim::LoggedRequest entry = engine->handle(request, true, &out);
        const int n = m_reads[entry.number()]++;
        if (m_failing.value(entry.number()).contains(n))
            return;
        QByteArray bytes;
        for (const drivesim::Emission &e : out)
            bytes += e.bytes;
        port->feed(bytes, kAnswerMs);
    }

    drivesim::TypeTable m_types;
    QHash<QString, QSet<int>> m_failing;
    QHash<QString, int> m_reads;
};

} // namespace qvl::test
