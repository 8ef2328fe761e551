#pragma once
// A port that changes the value of every write about one number on its way
// to the drive and mends the sum (maker's protocol) or the CRC (MODBUS-RTU),
// as a line that spoils a frame and keeps its check would: the drive takes
// another value than the one sent, and answers with it.

#include <QByteArray>
#include <memory>

#include "comm/Frames.h"
#include "comm/SerialPort.h"

namespace qvl::test {

class SpoilingPort final : public ForwardingPort {
public:
    // Writes about `address` (16 bits, without a station byte) carry `value`.
    SpoilingPort(std::shared_ptr<SerialPort> inner, quint16 address, quint16 value)
        : ForwardingPort(std::move(inner)), m_address(address), m_value(value)
    {
    }

    bool write(const quint8 *bytes, int count) override
    {
        QByteArray frame(reinterpret_cast<const char *>(bytes), count);
        auto *b = reinterpret_cast<quint8 *>(frame.data());
        const auto about = [&](int at) { return ((b[at] << 8) | b[at + 1]) == m_address; };
        if (count == 7 && b[0] == '/' && (b[1] == 'W' || b[1] == 'P') && about(2)) {
            b[4] = static_cast<quint8>(m_value >> 8);
            b[5] = static_cast<quint8>(m_value);
            b[6] = SumChecksum(b, 5);
        } else if (count == 8 && b[1] == 6 && about(2)) {
            b[4] = static_cast<quint8>(m_value >> 8);
            b[5] = static_cast<quint8>(m_value);
            const quint16 crc = ModbusCrc16(b, 6);
            b[6] = static_cast<quint8>(crc & 0xFF);
            b[7] = static_cast<quint8>(crc >> 8);
        }
        return ForwardingPort::write(b, count);
    }

private:
    quint16 m_address;
    quint16 m_value;
};

} // namespace qvl::test
