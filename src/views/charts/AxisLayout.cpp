/*
 * Computes, without drawing, the pieces of one chart axis from a ChartView, its AxisSettings and a
 * TextMeasure callback: the axis line, tick or grid marks, positioned labels and the axis name.
 * LayoutScaleX and LayoutScaleY follow one path. Each places the axis from its flags and gets a
 * power-of-ten tick step from TickStepFor. It then chooses a label step with LabelStepFor, lists
 * multiples for marks and labels, and finally fits the name around the measured labels. Labels are
 * numbers through a printf format vetted by IsNumberFormat; on x they can also be clock times or
 * dates, and fixed ticks there replace round steps.
 */
#include "views/charts/AxisLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "views/RoundTicks.h"

namespace charts {

namespace {

constexpr double kLn10 = 2.302585092994046;
const char* const kHoursFormat = "%02.0f:%02.0f:%02.0f";
const char* const kMinutesFormat = "%02.0f:%02.3f";

// Each argument goes to snprintf as given, so it must match its conversion; every format used here
// takes doubles.
template <class... Args> std::string Printf(const char* format, Args... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The tick pixel: truncated toward zero, clamped.
int TickPixel(double px)
{
    return ClampPixel(px);
}

// Splits |v| seconds into hours, minutes and seconds and puts the sign on the leading field.
// Example: 3725 gives hh 1, mm 2, ss 5, printed 01:02:05 by the hours format; the minutes format
// drops the hours and prints mm and ss only.
std::string ClockLabel(const char* format, double v)
{
    const double modulus = std::fabs(v);
    const double sign = v < 0 ? -1.0 : 1.0;
    const double hh = std::floor(modulus / 3600);
    const double mm = std::floor((modulus - 3600 * hh) / 60);
    const double ss = modulus - 3600 * hh - 60 * mm;
    // Compared by pointer, not by content: only kHoursFormat itself selects the three-field form,
    // with seconds floored.
    if (format == kHoursFormat) return Printf(format, sign * hh, mm, std::floor(ss));
    return Printf(format, sign * mm, ss);
}

std::string DateLabel(unsigned mode, double v)
{
    // time_t is 64 bits here; stay well inside what localtime_r can break down.
    if (!std::isfinite(v) || std::fabs(v) > 1.0e15) return {};
    const std::time_t t = static_cast<std::time_t>(v);
    std::tm parts{};
    // A time that localtime_r cannot break down gives no label.
    if (!localtime_r(&t, &parts)) return {};
    // The fields are converted to doubles because the formats use %f conversions with zero
    // precision.
    const double year = parts.tm_year + 1900.0, month = parts.tm_mon + 1.0, day = parts.tm_mday;
    if (mode == kLabelDate) return Printf("%04.0f-%02.0f-%02.0f", year, month, day);
    return Printf("%04.0f-%02.0f-%02.0fT%02.0f:%02.0f:%02.0f", year, month, day, double(parts.tm_hour),
                  double(parts.tm_min), double(parts.tm_sec));
}

}  // namespace

TickStep TickStepFor(double scale)
{
    // d is the largest power of ten whose step spans at most 128 pixels. Example: at 2 pixels per
    // unit, 128/2 = 64, so d = 1 and the step is 10, 20 pixels wide. A zero scale gives a NaN
    // step, for which MultiplesWithin lists nothing.
    const double d = std::floor(std::log(128 / std::fabs(scale)) / kLn10);
    if (!std::isfinite(d)) return {0, std::nan("")};
    // The clamp keeps the cast to int within range for extreme scales.
    const int dig = static_cast<int>(std::clamp(d, -400.0, 400.0));
    return {dig, std::exp(kLn10 * dig)};
}

// True only for exactly one floating conversion, with flags, width and precision but no length
// modifier, plus any number of %% pairs. Only such a string is passed to snprintf with one double.
// '%d', '%f %f', '%*f' and a lone trailing '%' are refused.
bool IsNumberFormat(const std::string& format)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
        }
        if (i >= format.size() || !std::strchr("eEfFgGaA", format[i])) return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string FormatNumber(const std::string& format, double value)
{
    return Printf(format.c_str(), value);
}

std::string AutoFormatX(int dig)
{
    // A tick step of 10 or more needs no decimals.
    return dig >= 1 ? "%.f" : "%.2f";
}

std::string AutoFormatY(double desiredYmin, double desiredYmax)
{
    const double endscale = std::max(std::fabs(desiredYmax), std::fabs(desiredYmin));
    // Range ends between 0.001 and 10000 get two decimals; a range of all zeros, or smaller or
    // larger ends, gets an exponent.
    return (endscale > 0.001 && endscale < 10000) ? "%.2f" : "%.1e";
}

std::string LabelX(unsigned mode, const std::string& format, int dig, double v, double rightEdge)
{
    switch (mode) {
    case kLabelNumber:
        return FormatNumber(IsNumberFormat(format) ? format : AutoFormatX(dig), v);
    case kLabelTime:
        // rightEdge is the data value at the window's right edge; below 120 the hour field is
        // dropped.
        return ClockLabel(rightEdge < 120 ? kMinutesFormat : kHoursFormat, v);
    case kLabelHours:
        return ClockLabel(kHoursFormat, v);
    case kLabelDate:
    case kLabelDateTime:
        return DateLabel(mode, v);
    default:
        return {};
    }
}

AxisDrawing LayoutScaleX(const ChartView& view, const AxisSettings& axis, const TextMeasure& measure)
{
    AxisDrawing out;
    const bool inside = !axis.drawOutsideMargins;
    const PlotArea area = AreaOf(view, axis.drawOutsideMargins);
    // Row of the axis line; flags other than the five listed leave it at 0.
    int orgy = 0;
    switch (axis.flags) {
    case kAxisFarMargin:
        orgy = inside ? view.marginTop : 40;
        break;
    case kAxisOrigin:
        orgy = view.y2p(0);
        break;
    case kAxisNearMargin:
        orgy = inside ? view.scrY - view.marginBottom : 40;
        break;
    case kAxisNearBorder:
        orgy = view.scrY - 1;
        break;
    case kAxisFarBorder:
        orgy = 1;
        break;
    default:
        break;
    }
    // Within the margins the line spans the plot area only: across the margins it struck
    // through the other axis's labels and name.
    out.axis = inside ? ChartLine{area.startPx, orgy, area.endPx, orgy} : ChartLine{0, orgy, view.scrX, orgy};
    // Without ticks every mark is drawn as a grid line.
    out.grid = !axis.ticks;

    const TickStep ts = TickStepFor(view.scaleX);
    const double end = view.posX + view.scrX / view.scaleX;
    auto label = [&](double n) { return LabelX(axis.labelType, axis.labelFormat, ts.dig, n, end); };
    auto pixel = [&](double n) { return TickPixel((n - view.posX) * view.scaleX); };

    // A tick runs 4 pixels from the axis, upward for kAxisNearBorder, which sits on the window's
    // last row. Without ticks the mark is a grid line. For the margin placements it starts 4
    // pixels past the axis and crosses the plot area; otherwise it spans the window's height.
    auto mark = [&](int p) {
        if (axis.ticks) {
            out.marks.push_back({p, orgy, p, axis.flags == kAxisNearBorder ? orgy - 4 : orgy + 4});
        } else if (axis.flags == kAxisNearMargin && inside) {
            out.marks.push_back({p, orgy + 4, p, area.minYpx});
        } else if (axis.flags == kAxisFarMargin && inside) {
            out.marks.push_back({p, orgy - 4, p, area.maxYpx});
        } else {
            out.marks.push_back({p, 0, p, view.scrY});
        }
    };
    const bool above = axis.flags == kAxisFarMargin || axis.flags == kAxisNearBorder;
    // Centres the text on its mark, 4 pixels clear of the axis: above it for the far margin and
    // near border placements, below otherwise.
    auto place = [&](std::string text, int p, TextSize s) {
        out.labels.push_back({std::move(text), p - s.width / 2, above ? orgy - 4 - s.height : orgy + 4});
    };

    int labelH = 0;
    if (!axis.fixedTicks.empty()) {
        struct Shown {
            int p;
            const std::string* text;
            TextSize size;
        };
        std::vector<Shown> shown;
        for (const AxisTick& tick : axis.fixedTicks) {
            const double px = (tick.value - view.posX) * view.scaleX;
            // A non-finite position is dropped before it reaches TickPixel.
            if (!std::isfinite(px)) continue;
            const int p = pixel(tick.value);
            // Ticks off the plot area get neither mark nor label; a tick with empty text still
            // gets its mark.
            if (p < area.startPx || p > area.endPx) continue;
            mark(p);
            if (tick.label.empty()) continue;
            const TextSize s = measure(tick.label);
            labelH = std::max(labelH, s.height);
            // The stored pointers into axis.fixedTicks stay valid because nothing changes that
            // vector during the call.
            shown.push_back({p, &tick.label, s});
        }
        // Every k-th label, the smallest k that leaves 4 pixels between neighbours.
        constexpr int kGap = 4;
        // Checks each pair of labels k apart: the later one's left edge must lie kGap past the
        // earlier one's right edge. Example: labels 30 pixels wide at 20-pixel spacing fail for k
        // = 1 (20 < 34) and pass for k = 2 (40 >= 34).
        auto fits = [&](std::size_t k) {
            for (std::size_t i = k; i < shown.size(); i += k) {
                const Shown& a = shown[i - k];
                const Shown& b = shown[i];
                if (b.p - b.size.width / 2 < a.p - a.size.width / 2 + a.size.width + kGap) return false;
            }
            return true;
        };
        // At worst k reaches the label count, and then only the first label is placed.
        std::size_t k = 1;
        while (k < shown.size() && !fits(k)) ++k;
        for (std::size_t i = 0; i < shown.size(); i += k) place(*shown[i].text, shown[i].p, shown[i].size);
    } else {
        // Labels at round steps, 64 pixels apart where there is room for three, never touching.
        const double lo = view.posX + (area.startPx - 1) / view.scaleX;
        // lo and hi reach one pixel beyond each edge so that multiples on the edge pixels are
        // listed; visible() then keeps only values whose pixel falls in the area.
        const double hi = view.posX + (area.endPx + 1) / view.scaleX;
        const std::string number = IsNumberFormat(axis.labelFormat) ? axis.labelFormat : AutoFormatX(ts.dig);
        double formatStep = 0;
        std::string format;
        // Caches the format per step. LabelStepFor measures every listed value at each step it
        // tries, and FormatForStep scans all multiples, so the scan runs once per step rather than
        // once per value.
        auto labelAt = [&](double n, double step) {
            if (axis.labelType != kLabelNumber) return label(n);
            if (step != formatStep) {
                formatStep = step;
                format = FormatForStep(number, lo, hi, step);
            }
            return FormatNumber(format, n);
        };
        auto visible = [&](double n) {
            const int p = pixel(n);
            return p >= area.startPx && p <= area.endPx;
        };
        // Values off the area report -1, so they count neither toward the widest label nor toward
        // the three labels.
        const double labelStep = LabelStepFor(lo, hi, view.scaleX, 64, 8, [&](double n, double step) {
            return visible(n) ? measure(labelAt(n, step)).width : -1.0;
        });
        // Ticks at the power-of-ten step, or at every label where that step is longer.
        const double tickStep = labelStep > 0 && labelStep < ts.step * (1 - 1e-9) ? labelStep : ts.step;
        for (double n : MultiplesWithin(lo, hi, tickStep))
            if (visible(n)) mark(pixel(n));
        if (labelStep > 0)
            for (double n : MultiplesWithin(lo, hi, labelStep)) {
                if (!visible(n)) continue;
                std::string text = labelAt(n, labelStep);
                const TextSize s = measure(text);
                labelH = std::max(labelH, s.height);
                // Empty text still counts toward labelH but places nothing.
                if (!text.empty()) place(std::move(text), pixel(n), s);
            }
    }

    const TextSize n = measure(axis.name);
    const int tx = n.width, ty = n.height;
    // Centred under the plot area, within the window.
    const int centred =
        std::max(0, std::min(view.scrX - tx,
                             area.startPx + static_cast<int>(std::floor((area.endPx - area.startPx - tx) / 2.0))));
    // Leaves the name 4 pixels short of the window's right edge.
    const int right = view.scrX - tx - 4;
    out.hasName = true;
    out.name.text = axis.name;
    switch (axis.flags) {
    case kAxisFarMargin:
        // The name is centred beyond the labels only when the margin holds labels, name and 8
        // pixels; otherwise it goes at the right, on the plot side of the axis.
        if (inside && view.marginTop > labelH + ty + 8) {
            out.name.x = centred;
            out.name.y = orgy - 6 - ty - labelH;
        } else {
            out.name.x = right;
            out.name.y = orgy + 4;
        }
        break;
    case kAxisOrigin:
        out.name.x = right;
        out.name.y = orgy - 4 - ty;
        break;
    case kAxisNearMargin:
        if (inside && view.marginBottom > labelH + ty + 8) {
            out.name.x = centred;
            out.name.y = orgy + 6 + labelH;
        } else {
            out.name.x = right;
            out.name.y = orgy - 4 - ty;
        }
        break;
    case kAxisNearBorder:
        out.name.x = right;
        out.name.y = orgy - 8 - ty - labelH;
        break;
    case kAxisFarBorder:
        out.name.x = right;
        out.name.y = orgy + 6 + labelH;
        break;
    default:
        // Other flags draw no name.
        out.hasName = false;
        break;
    }
    return out;
}

AxisDrawing LayoutScaleY(const ChartView& view, const AxisSettings& axis, const TextMeasure& measure)
{
    AxisDrawing out;
    const bool inside = !axis.drawOutsideMargins;
    const PlotArea area = AreaOf(view, axis.drawOutsideMargins);
    int orgx = 0;
    switch (axis.flags) {
    case kAxisFarMargin:
        // Drawn outside the margins, the margin placements sit 60 pixels in from their window
        // side.
        orgx = inside ? view.scrX - view.marginRight : view.scrX - 60;
        break;
    case kAxisOrigin:
        orgx = view.x2p(0);
        break;
    case kAxisNearMargin:
        orgx = inside ? view.marginLeft : 60;
        break;
    case kAxisNearBorder:
        orgx = 1;
        break;
    case kAxisFarBorder:
        orgx = view.scrX - 1;
        break;
    default:
        break;
    }
    out.axis = inside ? ChartLine{orgx, area.minYpx, orgx, area.maxYpx} : ChartLine{orgx, 0, orgx, view.scrY};
    out.grid = !axis.ticks;

    const TickStep ts = TickStepFor(view.scaleY);
    const std::string number =
        IsNumberFormat(axis.labelFormat) ? axis.labelFormat : AutoFormatY(view.desiredYmin, view.desiredYmax);
    const bool right = axis.flags == kAxisFarMargin || axis.flags == kAxisNearBorder;
    // The data values of the plot area's rows, bottom to top.
    const double lo = view.posY - (area.maxYpx + 1) / view.scaleY;
    // Pixel rows grow downward, so the area's bottom row gives the low value; as on x, one row of
    // slack each way.
    const double hi = view.posY - (area.minYpx - 1) / view.scaleY;
    auto pixel = [&](double n) { return TickPixel((view.posY - n) * view.scaleY); };
    auto visible = [&](double n) {
        const int p = pixel(n);
        return p >= area.minYpx && p <= area.maxYpx;
    };
    // Labels at round steps about 32 pixels apart where there is room for three, never touching
    // (a text height holds its own leading).
    const int textH = measure(FormatNumber(number, 0)).height;
    // A step must span textH + gap pixels. With 14-pixel text, gap is 20, so label centres lie at
    // least 34 pixels apart; text taller than 30 keeps a 4-pixel gap. minGap 1 keeps even the
    // fallback labels from touching.
    const double labelStep = LabelStepFor(lo, hi, view.scaleY, std::max(4, 34 - textH), 1,
                                          [&](double n, double) { return visible(n) ? textH : -1.0; });
    const double tickStep = labelStep > 0 && labelStep < ts.step * (1 - 1e-9) ? labelStep : ts.step;
    // One format serves all labels, checked over the multiples of the chosen step.
    const std::string format = labelStep > 0 ? FormatForStep(number, lo, hi, labelStep) : number;

    int labelW = 0;
    for (double n : MultiplesWithin(lo, hi, tickStep)) {
        if (!visible(n)) continue;
        const int p = pixel(n);
        // Ticks point left of the axis, except at kAxisNearBorder on the window's first column,
        // where they point right. Grid lines cross the plot area from 4 pixels past the axis, or
        // else the whole window.
        if (axis.ticks) {
            if (axis.flags == kAxisNearBorder)
                out.marks.push_back({orgx, p, orgx + 4, p});
            else
                out.marks.push_back({orgx - 4, p, orgx, p});
        } else if (axis.flags == kAxisNearMargin && inside) {
            out.marks.push_back({orgx - 4, p, area.endPx, p});
        } else if (axis.flags == kAxisFarMargin && inside) {
            out.marks.push_back({view.marginLeft, p, orgx + 4, p});
        } else {
            out.marks.push_back({0, p, view.scrX, p});
        }
    }
    if (labelStep > 0)
        for (double n : MultiplesWithin(lo, hi, labelStep)) {
            if (!visible(n)) continue;
            const int p = pixel(n);
            std::string text = FormatNumber(format, n);
            const TextSize s = measure(text);
            labelW = std::max(labelW, s.width);
            // On the right-hand placements labels start 4 pixels right of the axis; otherwise they
            // end 4 pixels left of it. Either way they are vertically centred on the mark.
            out.labels.push_back({std::move(text), right ? orgx + 4 : orgx - 4 - s.width, p - s.height / 2});
        }

    const TextSize n = measure(axis.name);
    const int tx = n.width, ty = n.height;
    // Reading upward, centred beside the plot area.
    const int middle = area.minYpx + static_cast<int>(std::floor((area.maxYpx - area.minYpx + tx) / 2.0));
    out.hasName = true;
    out.name.text = axis.name;
    switch (axis.flags) {
    case kAxisFarMargin:
        // The name is turned 90 beside the labels only when the margin holds them, the name's
        // height and 8 pixels; otherwise it lies flat near the top.
        if (inside && view.marginRight > labelW + ty + 8)
            out.name = {axis.name, orgx + 6 + labelW, middle, 90};
        else
            out.name = {axis.name, orgx - tx - 4, 4, 0};
        break;
    case kAxisOrigin:
        out.name = {axis.name, orgx + 4, 4, 0};
        break;
    case kAxisNearMargin:
        if (inside && view.marginLeft > labelW + ty + 8)
            out.name = {axis.name, orgx - 6 - labelW - ty, middle, 90};
        else
            out.name = {axis.name, orgx + 4, 4, 0};
        break;
    case kAxisNearBorder:
        // kAxisNearBorder labels start at column 5, so labelW + 8 puts the name 3 pixels past the
        // widest one.
        out.name = {axis.name, labelW + 8, 4, 0};
        break;
    case kAxisFarBorder:
        out.name = {axis.name, orgx - 6 - labelW - tx, 4, 0};
        break;
    default:
        out.hasName = false;
        break;
    }
    return out;
}

}  // namespace charts
