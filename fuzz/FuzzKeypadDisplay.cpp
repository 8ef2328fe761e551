// The keypad's panel image: the ten data bytes of a display answer decoded
// into glyphs and lamps, at each place the data can start.

#include "FuzzSupport.h"

#include "comm/Keypad.h"

#include <vector>

using namespace qvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int offset = data[0] % 8;
    // The answer as the exchange hands it over, without room to spare.
    const std::vector<quint8> answer(data + 1, data + size);
    const PanelImage image = decodeDisplayReply(answer.data(), int(answer.size()), offset);
    lampsFromBits(image.cells[0]);
    lampsFromBits(image.cells[1]);
    for (QChar c : image.textA + image.textB)
        digitOfDecimalGlyph(c), segmentsForGlyph(c);
    HexToBitString8(image.statusA);
    return 0;
}
