// The text decoder every text file goes through: byte-order marks, strict
// UTF-8, Windows-1252; the lines; and a write of the text reads back as the
// same text.

#include "FuzzSupport.h"

#include "platform/TextFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TextEncoding found = TextEncoding::Windows1252;
    const QString text = decodeText(fuzz::bytesOf(data, size), &found);
    splitLines(text);
    const QByteArray written = encodeText(text, TextEncoding::Auto);
    if (decodeText(written) != text)
        __builtin_trap(); // what the program writes must read back unchanged
    return 0;
}
