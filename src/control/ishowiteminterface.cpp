#include "ishowiteminterface.h"

#include <cmath>
#include <cstring>

namespace {

struct FixedColor {
    int index;
    int subIndex;
    int red, green, blue;
};

// The objects every page shows in the same colour.
constexpr FixedColor kFixedColors[] = {
    {0x6064, 0, 255, 0, 0},   {0x2016, 1, 173, 216, 230}, {0x606C, 0, 255, 0, 255},
    {0x6077, 0, 0, 255, 255}, {0x6062, 0, 255, 255, 255}, {0x607A, 0, 255, 255, 0},
    {0x60FF, 0, 0, 255, 0},   {0x6071, 0, 155, 160, 240}, {0x6079, 0, 255, 165, 0},
};

// 0.918034 as the single-precision number it has always been (bit pattern 0x3F6B0447):
// consecutive indexes step far round the hue circle, so neighbouring objects stand apart.
double hueStep() {
    const quint32 bits = 0x3F6B0447;
    float step;
    std::memcpy(&step, &bits, sizeof step);
    return step;
}

QColor colorFor(int index, int subIndex) {
    for (const FixedColor& c : kFixedColors) {
        if (c.index == index && c.subIndex == subIndex)
            return QColor::fromRgb(c.red, c.green, c.blue);
    }
    // Exact in double for every 16-bit index; the hue is taken in single precision.
    const double x = double(quint32(index)) * hueStep();
    const float hue = float(std::fmod(x, 1.0));
    return QColor::fromHsvF(hue, 1.0, 1.0, 1.0);
}

}  // namespace

IShowItemInterface::IShowItemInterface(int index, int subIndex)
    : index(index), subIndex(subIndex), color_(colorFor(index, subIndex)) {}

QColor IShowItemInterface::getColor() const { return color_; }

QWidget* IShowItemInterface::getWidget() { return nullptr; }
