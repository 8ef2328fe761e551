// The simulated drive's identity profiles and the behaviours of a drive that
// re-rates itself: written settings taking effect late or never, values not
// settled yet, faults on one number.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "DriveEngine.h"
#include "DriveProfile.h"
#include "TypeTable.h"

using namespace drivesim;

namespace {

// The load is checked with EXPECT because ASSERT needs a void function. A failed load is therefore
// reported with its error text, and the caller still gets the table as it stands and runs on.
TypeTable sampleTable(const char *folder)
{
    TypeTable t;
    QString error;
    EXPECT_TRUE(t.load(QStringLiteral(QVL_DATA_DIR "/dat/") + QLatin1String(folder), &error)) << error.toStdString();
    return t;
}

// Builds a maker request byte by byte: '/', the command letter, the number high byte first, the
// value likewise, then the sum. A negative value leaves the two value bytes out, as a read needs,
// while 0 is sent as a real value. A read of 0x0001 gives 2F 52 00 01 and the sum 82.
QByteArray request(char command, quint16 address, int value = -1)
{
    QByteArray b;
    b.append('/');
    b.append(command);
    b.append(static_cast<char>(address >> 8));
    b.append(static_cast<char>(address & 0xFF));
    if (value >= 0) {
        b.append(static_cast<char>((value >> 8) & 0xFF));
        b.append(static_cast<char>(value & 0xFF));
    }
    // The sum covers the bytes appended so far, so this has to stay the last append.
    b.append(static_cast<char>(makerSum(b, static_cast<int>(b.size()))));
    return b;
}

// The value answered to a read, or -1 without an answer.
int readOf(DriveEngine &engine, quint16 address)
{
    // The emitted bytes are not looked at; the verdict and value in the log decide. An answered
    // 0xFFFF comes back as 65535, so it can't be confused with the -1 for no answer.
    QList<Emission> out;
    const LoggedRequest log = engine.handle(request('R', address), true, &out);
    return log.verdict == QLatin1String("answered") ? static_cast<int>(log.value) : -1;
}

// The outcome is dropped, so a test sees the effect only through readOf() or eeprom(). The value
// must not be negative, or request() would build a frame without one.
void write(DriveEngine &engine, char command, quint16 address, int value)
{
    QList<Emission> out;
    engine.handle(request(command, address, value), true, &out);
}

TEST(DriveProfiles, TypeXmlNumbersAndCapacityValues)
{
    const TypeTable t = sampleTable("KX120_V101");
    EXPECT_EQ(t.typeForm(), "KX120");
    EXPECT_EQ(t.properties.value("Area").number, "FB72");
    EXPECT_EQ(t.properties.value("CPUrev").value, "0-9");
    EXPECT_EQ(t.properties.value("AULset").number, "0311");
    EXPECT_EQ(settingNumbers(t), QList<quint16>({0x0311, 0x0519}));
    EXPECT_EQ(settingNumbers(sampleTable("KX90A_V200")), QList<quint16>());

    DriveEngine engine(DriveConfig{}, t);
    EXPECT_EQ(readOf(engine, 0xFB05), 0); // the table's shipment value: no capacity
    QString error;
    IdentityProfile p;
    // The capacity carries its own leading dash: it is joined to the type form to name the
    // capacity file, as the refusal of "-9.9" below shows with KX120-9.9.cap.
    p.capacity = "-3.7";
    ASSERT_TRUE(applyIdentity(engine, t, p, &error)) << error.toStdString();
    EXPECT_EQ(readOf(engine, 0xFB05), 5);
    EXPECT_EQ(readOf(engine, 0xFB06), 0);
    EXPECT_EQ(readOf(engine, 0xFE70), 175);
    EXPECT_EQ(readOf(engine, 0x0009), 150);
    EXPECT_EQ(readOf(engine, 0xFB07), 120);

    // The capacity is still "-3.7" here, so FB05 shows that the unknown capacity wins over the 5
    // read above.
    p.wrongArea = p.wrongCpu = p.unknownCapacity = true;
    ASSERT_TRUE(applyIdentity(engine, t, p, &error));
    EXPECT_EQ(readOf(engine, 0xFB72), 2);
    EXPECT_EQ(readOf(engine, 0xFE08), 1101);
    EXPECT_EQ(readOf(engine, 0xFB05), 999);

    // A fresh profile clears the three flags, leaving the capacity as the only thing that can be
    // refused.
    p = IdentityProfile();
    p.capacity = "-9.9";
    EXPECT_FALSE(applyIdentity(engine, t, p, &error));
    EXPECT_TRUE(error.contains("KX120-9.9.cap")) << error.toStdString();

    // A type whose type.xml names no area.
    TypeTable sim;
    // The engine still holds the KX120 table; the refusal comes from the table handed to
    // applyIdentity().
    ASSERT_TRUE(sim.load(QStringLiteral(QVL_FIXTURES_DIR "/comm/KXSIM_V100"), &error));
    p = IdentityProfile();
    p.wrongArea = true;
    EXPECT_FALSE(applyIdentity(engine, sim, p, &error));
}

TEST(DriveBehaviours, WrittenSettingsTakeEffectAsTold)
{
    const TypeTable t = sampleTable("KX120_V101");
    DriveEngine engine(DriveConfig{}, t);

    // With no effect set for the number, a write shows in the very next read. This 2 is also the
    // previous value the delayed write below falls back on.
    write(engine, 'P', 0x0311, 2);
    EXPECT_EQ(readOf(engine, 0x0311), 2);

    // The previous value for two reads, then the new one.
    engine.setWriteEffect(0x0311, WriteEffect::afterReads(2));
    write(engine, 'W', 0x0311, 3);
    // The delay holds back only what reads answer: the EEPROM has the new value before the first
    // read. This check must come before the reads to prove that.
    EXPECT_EQ(engine.eeprom(0x0311), 3u);
    EXPECT_EQ(readOf(engine, 0x0311), 2);
    EXPECT_EQ(readOf(engine, 0x0311), 2);
    EXPECT_EQ(readOf(engine, 0x0311), 3);

    // 0 while settling.
    engine.setWriteEffect(0x0311, WriteEffect::afterReads(1, 0));
    // The second argument of afterReads() replaces the previous value while settling, so the one
    // read in between gives 0 and not 3.
    write(engine, 'P', 0x0311, 1);
    EXPECT_EQ(readOf(engine, 0x0311), 0);
    EXPECT_EQ(readOf(engine, 0x0311), 1);

    // Answered and forgotten.
    engine.setWriteEffect(0x0311, WriteEffect::never());
    write(engine, 'W', 0x0311, 2);
    EXPECT_EQ(readOf(engine, 0x0311), 1);
    // Still the 3 of the earlier 'W': neither the 'P' of 1 nor the forgotten 'W' of 2 reached the
    // EEPROM.
    EXPECT_EQ(engine.eeprom(0x0311), 3u);

    engine.setWriteEffect(0x0311, WriteEffect::atOnce());
    write(engine, 'P', 0x0311, 2);
    EXPECT_EQ(readOf(engine, 0x0311), 2);
}

TEST(DriveBehaviours, QueuedAnswersAndFaultsOnOneNumber)
{
    DriveEngine engine(DriveConfig{}, sampleTable("KX120_V101"));
    engine.setValue(0xFB05, 1);
    // Queued values go out one per read of this number, in order, and then the value set above
    // returns. The read of FB07 in between must not use one up.
    engine.queueReads(0xFB05, {3, 0xFFFF});
    EXPECT_EQ(readOf(engine, 0xFB07), 120); // other numbers answer as before
    EXPECT_EQ(readOf(engine, 0xFB05), 3);
    EXPECT_EQ(readOf(engine, 0xFB05), 0xFFFF);
    EXPECT_EQ(readOf(engine, 0xFB05), 1);

    // The count of two goes down only on requests for FB05. The reads of FB07 and FE08 are
    // answered and leave it alone, so the third read of FB05 is answered again.
    engine.addFault(Fault::silence(2).on(0xFB05));
    EXPECT_EQ(readOf(engine, 0xFB07), 120);
    EXPECT_EQ(readOf(engine, 0xFB05), -1);
    EXPECT_EQ(readOf(engine, 0xFE08), 101);
    EXPECT_EQ(readOf(engine, 0xFB05), -1);
    EXPECT_EQ(readOf(engine, 0xFB05), 1);
}

TEST(DriveBehaviours, CommandLineProfile)
{
    Options o;
    QString error;
    // "-0.4" starts with a dash but has to be taken as the value of --capacity, not as another
    // option.
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--capacity", "-0.4", "--wrong-area", "--wrong-cpu",
                                  "--unknown-capacity", "--setting-effect", "reads:2"},
                                 &o, &error))
        << error.toStdString();
    EXPECT_EQ(o.identity.capacity, "-0.4");
    EXPECT_TRUE(o.identity.wrongArea && o.identity.wrongCpu && o.identity.unknownCapacity);
    EXPECT_EQ(o.settingEffect.kind, WriteEffect::Kind::AfterReads);
    EXPECT_EQ(o.settingEffect.reads, 2);
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--setting-effect", "never"}, &o, &error));
    EXPECT_EQ(o.settingEffect.kind, WriteEffect::Kind::Never);
    // A delay needs a whole number of at least one read, so "reads:0" is refused and does not mean
    // at once.
    for (const char *bad : {"reads:0", "reads:x", "later"})
        EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--setting-effect", bad}, &o, &error)) << bad;
    EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--capacity"}, &o, &error));
}

// --fault takes a kind, its value and where it applies; each number named
// gets a fault of its own.
TEST(DriveBehaviours, FaultsOnTheCommandLine)
{
    // What one parsed fault must hold. An address of -1 means no number was named, 0 in the other
    // numeric fields means the option did not set them, and bytes is lower-case hex without
    // spaces.
    struct Expect {
        Fault::Kind kind;
        int every;
        int address;
        int delayMs, splitAt, code;
        const char *bytes;
    };
    struct Case {
        const char *spec;
        QList<Expect> faults;
    };
    // Kinds given without a value show their defaults here: garbage sends ff005a, extra aabb,
    // wrong-letter has code 4 and nak code 2. A list after @ gives one fault per number, so
    // "cut@0212,FD04" makes two.
    const Case cases[] = {
        {"late:230@every:7", {{Fault::Kind::Late, 7, -1, 230, 0, 0, ""}}},
        {"silence", {{Fault::Kind::Silence, 0, -1, 0, 0, 0, ""}}},
        {"cut@0212,FD04",
         {{Fault::Kind::Cut, 0, 0x0212, 0, 0, 0, ""}, {Fault::Kind::Cut, 0, 0xFD04, 0, 0, 0, ""}}},
        {"cut:3@every:2", {{Fault::Kind::Cut, 2, -1, 0, 3, 0, ""}}},
        {"garbage", {{Fault::Kind::LeadingGarbage, 0, -1, 0, 0, 0, "ff005a"}}},
        {"garbage:00 11", {{Fault::Kind::LeadingGarbage, 0, -1, 0, 0, 0, "0011"}}},
        {"extra", {{Fault::Kind::ExtraBytes, 0, -1, 0, 0, 0, "aabb"}}},
        {"wrong-letter", {{Fault::Kind::WrongFunction, 0, -1, 0, 0, 4, ""}}},
        {"wrong-letter:16@every:5", {{Fault::Kind::WrongFunction, 5, -1, 0, 0, 16, ""}}},
        {"nak", {{Fault::Kind::Exception, 0, -1, 0, 0, 2, ""}}},
        {"nak:6@0003", {{Fault::Kind::Exception, 0, 0x0003, 0, 0, 6, ""}}},
        {"pieces:40", {{Fault::Kind::Pieces, 0, -1, 40, 0, 0, ""}}},
        {"bad-check@every:1", {{Fault::Kind::BadCheck, 1, -1, 0, 0, 0, ""}}},
        {"extra-station:7", {{Fault::Kind::ExtraStation, 0, -1, 0, 0, 7, ""}}},
        {"disappear@every:100", {{Fault::Kind::Disappear, 100, -1, 0, 0, 0, ""}}},
        {"held:900@every:7", {{Fault::Kind::Held, 7, -1, 900, 0, 0, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        Options o;
        QString error;
        ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--fault", c.spec}, &o, &error)) << error.toStdString();
        // This must stop the test on a mismatch, since the loop below indexes the expected list by
        // the parsed one's positions.
        ASSERT_EQ(o.faults.size(), c.faults.size());
        for (int i = 0; i < o.faults.size(); ++i) {
            const Fault &f = o.faults[i];
            const Expect &e = c.faults[i];
            EXPECT_EQ(f.kind, e.kind);
            EXPECT_EQ(f.count, -1); // as long as the drive runs
            EXPECT_EQ(f.every, e.every);
            EXPECT_EQ(f.address, e.address);
            EXPECT_EQ(f.delayMs, e.delayMs);
            EXPECT_EQ(f.splitAt, e.splitAt);
            EXPECT_EQ(f.code, e.code);
            EXPECT_EQ(f.bytes.toHex(), QByteArray(e.bytes));
            EXPECT_EQ(f.request, Fault::Request::Any);
        }
    }

    // Several --fault options add up, after --fail-read's.
    Options o;
    QString error;
    ASSERT_TRUE(parseCommandLine({"--type-folder", "/t", "--fail-read", "0003", "--fault", "late:230@every:7",
                                  "--fault", "nak@every:11"},
                                 &o, &error));
    // The read failure of 0003 takes the first place, so the two --fault entries follow at 1 and 2
    // in the order given.
    ASSERT_EQ(o.faults.size(), 3);
    EXPECT_EQ(o.faults[1].kind, Fault::Kind::Late);
    EXPECT_EQ(o.faults[2].kind, Fault::Kind::Exception);

    // Each reason is only a part of the message. The last rows cover the place after @: nothing at
    // all, a number of three digits where four are needed, and a trailing comma that leaves an
    // empty entry.
    const struct {
        const char *spec;
        const char *reason;
    } bad[] = {
        {"slow", "unknown fault \"slow\""},
        {"late", "late needs late:MS"},
        {"late:0", "late needs late:MS"},
        {"late:x@every:7", "late needs late:MS"},
        {"silence:3", "silence takes no value"},
        {"cut:0", "cut takes the bytes sent"},
        {"garbage:F", "garbage takes 1 to 16 bytes"},
        {"garbage:zz", "garbage takes 1 to 16 bytes"},
        {"nak:0", "nak takes a MODBUS exception code"},
        {"extra-station", "extra-station needs extra-station:N"},
        {"late:230@every:0", "every needs every:N"},
        {"late:230@every:", "every needs every:N"},
        {"late:230@", "is neither every:N nor a communication number"},
        {"late:230@212", "\"212\" is neither every:N nor a communication number"},
        {"late:230@0212,", "is neither every:N nor a communication number"},
    };
    for (const auto &b : bad) {
        EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--fault", b.spec}, &o, &error)) << b.spec;
        EXPECT_TRUE(error.contains(QLatin1String(b.reason))) << b.spec << ": " << error.toStdString();
        // The message must quote the whole option value too. As error is shared by all the rows,
        // this also shows that the text belongs to this row and is not left from the one before.
        EXPECT_TRUE(error.contains(QLatin1String(b.spec))) << error.toStdString();
    }
    // With nothing after --fault there is no value to quote, so the message names the form
    // expected instead.
    EXPECT_FALSE(parseCommandLine({"--type-folder", "/t", "--fault"}, &o, &error));
    EXPECT_TRUE(error.contains("--fault needs KIND")) << error.toStdString();
}

} // namespace
