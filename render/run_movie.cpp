/*
 * Paints the frames of a run one after another and streams them as a GIF into a byte sink. For
 * each frame WriteRunMovie has MovieFramePainter draw the full picture, finds with ChangedArea
 * what differs from the previous one, and passes that rectangle to GifStream, which builds a
 * colour table for it and encodes it. Order matters throughout: the chart accumulates from frame
 * to frame, and each rectangle is only right on top of the frames before it. Failures inside
 * giflib or the sink surface as exceptions, a stop by the progress callback as a false result.
 */
#include "render/run_movie.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "model/ring_model.h"
#include "render/ring_picture.h"
#include "runner/settings.h"

namespace orlimar {
namespace {

constexpr QColor kGround{240, 240, 240};
constexpr int kTextLeft = MovieChartOrigin.x();
constexpr int kTitleTop = MovieChartOrigin.y() + ChartHeight + 8;
constexpr int kLineHeight = 16;

QFont CaptionFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::NoAntialias);  // few colours, exact in the GIF
    font.setPixelSize(12);
    return font;
}

// Writes GIF89a through giflib's streaming interface into a byte sink.
class GifStream {
  public:
    // `sink` is kept by reference and can be called as late as the destructor, so it must outlive
    // this object. Output starts here: the header and the loop extension go out before any frame.
    GifStream(const std::function<bool(std::string_view)>& sink, int delay)
        : sink_(sink), delay_(delay) {
        int error = 0;
        gif_ = EGifOpen(this, &GifStream::Write, &error);
        if (gif_ == nullptr) {
            throw std::runtime_error(std::string("GIF: ") + GifErrorString(error));
        }
        // Set before the screen descriptor, because giflib writes the version signature together
        // with it.
        EGifSetGifVersion(gif_, true);
        Check(EGifPutScreenDesc(gif_, MovieFrameWidth, MovieFrameHeight, 8, 0, nullptr));
        // The application extension that makes viewers loop: NETSCAPE2.0, loop count 0 (for ever).
        static constexpr char kNetscape[] = "NETSCAPE2.0";
        static constexpr GifByteType kLoop[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
        Check(EGifPutExtensionBlock(gif_, 11, kNetscape));
        Check(EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop));
        Check(EGifPutExtensionTrailer(gif_));
    }

    // Finds an open file only when Close was not reached, after a stop or an exception. Closing
    // still frees giflib's state and may write to the sink, but its outcome is dropped because a
    // destructor must not throw.
    ~GifStream() {
        if (gif_ != nullptr) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }

    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // The part `area` of `frame`, left in place for the next frame to draw over.
    void AddFrame(const QImage& frame, const QRect& area) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay_;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

        const std::size_t width = static_cast<std::size_t>(area.width());
        std::vector<GifPixelType> pixels(width * static_cast<std::size_t>(area.height()));
        std::vector<GifColorType> colors = Index(frame, area, pixels);
        // A GIF colour table has a power of two entries, from 2 to 256: five colours get a table
        // of eight, padded with black that no pixel refers to.
        std::size_t tableSize = 2;
        while (tableSize < colors.size()) {
            tableSize *= 2;
        }
        colors.resize(tableSize, GifColorType{0, 0, 0});
        const std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> table(
            GifMakeMapObject(static_cast<int>(tableSize), colors.data()), &GifFreeMapObject);
        if (!table) {
            throw std::bad_alloc();
        }
        Check(EGifPutImageDesc(gif_, area.left(), area.top(), area.width(), area.height(), false,
                               table.get()));
        for (int row = 0; row < area.height(); ++row) {
            Check(EGifPutLine(gif_, pixels.data() + static_cast<std::size_t>(row) * width,
                              area.width()));
        }
    }

    // Ends the stream and reports a failure, which the destructor cannot do. Check would not serve
    // here, since it reads gif_->Error and gif_ is already freed.
    void Close() {
        int error = 0;
        const int status = EGifCloseFile(gif_, &error);
        gif_ = nullptr;  // freed whatever the outcome
        if (status != GIF_OK) {
            Fail(error);
        }
    }

  private:
    // giflib's output callback; returning anything but `length` tells it that writing failed.
    // sinkFailed_ stays set after the first refusal or exception, so the sink is not called again,
    // not even when the destructor closes the file.
    static int Write(GifFileType* gif, const GifByteType* data, int length) {
        auto* self = static_cast<GifStream*>(gif->UserData);
        try {
            if (self->sinkFailed_ ||
                !self->sink_(std::string_view(reinterpret_cast<const char*>(data),
                                              static_cast<std::size_t>(length)))) {
                self->sinkFailed_ = true;
                return 0;
            }
            return length;
        } catch (...) {
            // Nothing may unwind through the C library.
            self->sinkFailed_ = true;
            return 0;
        }
    }

    // The frame's colours in `area` as indices into the returned table: every colour as it is
    // when there are at most 256, otherwise the quantiser's choice.
    static std::vector<GifColorType> Index(const QImage& frame, const QRect& area,
                                           std::vector<GifPixelType>& pixels) {
        std::vector<QRgb> distinct;
        // Sorting and removing duplicates after each row keeps the list short. The scan ends once
        // it holds more than 256 colours; the list may then be incomplete and serves only to
        // choose the quantiser.
        for (int y = area.top(); y <= area.bottom() && distinct.size() <= 256; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                distinct.push_back(line[x] | 0xFF000000u);
            }
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        }
        std::vector<GifColorType> colors;
        if (distinct.size() <= 256) {
            std::size_t next = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb color = line[x] | 0xFF000000u;
                    // Here the list is sorted and complete, so lower_bound finds the colour itself
                    // and its position is the index. With 256 colours the greatest index is 255,
                    // which still fits a byte.
                    pixels[next++] = static_cast<GifPixelType>(
                        std::lower_bound(distinct.begin(), distinct.end(), color) -
                        distinct.begin());
                }
            }
            for (const QRgb color : distinct) {
                colors.push_back(GifColorType{static_cast<GifByteType>(qRed(color)),
                                              static_cast<GifByteType>(qGreen(color)),
                                              static_cast<GifByteType>(qBlue(color))});
            }
            return colors;
        }
        std::vector<GifByteType> red(pixels.size());
        std::vector<GifByteType> green(pixels.size());
        std::vector<GifByteType> blue(pixels.size());
        std::size_t next = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x, ++next) {
                red[next] = static_cast<GifByteType>(qRed(line[x]));
                green[next] = static_cast<GifByteType>(qGreen(line[x]));
                blue[next] = static_cast<GifByteType>(qBlue(line[x]));
            }
        }
        int size = 256;
        colors.resize(256);
        // `size` goes in as the limit and comes back as the number of entries in use, which may be
        // smaller; the table is cut to it below.
        if (GifQuantizeBuffer(static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), &size, red.data(), green.data(),
                              blue.data(), pixels.data(), colors.data()) != GIF_OK) {
            throw std::runtime_error("GIF: the colours could not be reduced to 256");
        }
        colors.resize(static_cast<std::size_t>(size));
        return colors;
    }

    void Check(int status) {
        if (status != GIF_OK) {
            Fail(gif_->Error);
        }
    }

    // giflib sees a refusing sink only as a write error, so sinkFailed_ is asked first to name the
    // real cause.
    [[noreturn]] void Fail(int error) {
        if (sinkFailed_) {
            throw std::runtime_error("the movie's bytes could not be taken");
        }
        throw std::runtime_error(std::string("GIF: ") + GifErrorString(error));
    }

    const std::function<bool(std::string_view)>& sink_;
    int delay_;
    GifFileType* gif_ = nullptr;
    bool sinkFailed_ = false;
};

// The smallest rectangle holding every pixel in which the two frames differ; one pixel when none
// does, as a GIF frame cannot be empty.
QRect ChangedArea(const QImage& before, const QImage& after) {
    // The bounds start inside out, so the first differing pixel sets all four. Differences at (3,
    // 5) and (10, 7) give a rectangle 8 wide and 3 high at (3, 5). Both images must have the same
    // size and 32-bit pixels.
    int top = after.height();
    int bottom = -1;
    int left = after.width();
    int right = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x) {
            if (a[x] != b[x]) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0) {
        return QRect(0, 0, 1, 1);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Only a view of the snapshots is kept, so the caller's array must live as long as the painter.
MovieFramePainter::MovieFramePainter(std::span<const PopulationArray> snapshots, QString title)
    : snapshots_(snapshots), title_(std::move(title)) {
    SetRunScales(chart_);
    schedule_.Restart();
}

QImage MovieFramePainter::Paint(const RingFrame& frame) {
    // Only snapshots not yet plotted are replayed: with 3 plotted and 5 due, the two from index 3
    // on. The minimum keeps this within the span when fewer snapshots were given than the step
    // calls for.
    const auto due = static_cast<std::size_t>(std::min<std::int64_t>(
        RunSchedule::CurvesDueAfter(frame.step), static_cast<std::int64_t>(snapshots_.size())));
    if (due > plotted_) {
        ReplayCurves(chart_, schedule_, snapshots_.subspan(plotted_, due - plotted_));
        plotted_ = due;
    }
    // A fresh model supplies the cells; only their colours come from the frame, matched by index.
    std::array<Cell, CellCount> ring = RingModel().Cells();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ring[i].Color = frame.colors[i];
    }
    QImage picture(MovieFrameWidth, MovieFrameHeight, QImage::Format_RGB32);
    picture.fill(kGround);
    QPainter painter(&picture);
    painter.drawImage(MovieRingOrigin, RenderRingImage(ring),
                      QRect(0, 0, MovieRingVisible, MovieRingVisible));
    // The chart is drawn relative to its own origin, while the caption rectangles below are in
    // frame coordinates, hence the reset in between.
    painter.translate(MovieChartOrigin);
    RenderChart(chart_, painter, kGround);
    painter.resetTransform();
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(CaptionFont());
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    const QRect title(kTextLeft, kTitleTop, ChartWidth, kLineHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title_, Qt::ElideRight, title.width()));
    painter.drawText(title.translated(0, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("step %1").arg(frame.step));
    painter.end();
    return picture;
}

// Clamping also keeps the divisor above zero: 0 counts as 1 and gives 100. Delays are whole
// hundredths, so the rate shown can differ slightly from the one asked for.
int MovieDelay(int fps) {
    const int clamped = std::clamp(fps, 1, MaxMovieFps);
    return static_cast<int>(std::lround(100.0 / clamped));
}

// Without frames the stream still gets its header and end, and the result is true. After a stop
// the sink has already received the finished frames' bytes, so false does not mean that nothing
// was written.
bool WriteRunMovie(const MovieContent& movie, int fps,
                   const std::function<bool(std::string_view)>& sink,
                   const std::function<bool(std::size_t)>& progress) {
    GifStream gif(sink, MovieDelay(fps));
    MovieFramePainter painter(movie.snapshots, movie.title);
    QImage previous;
    for (std::size_t i = 0; i < movie.frames.size(); ++i) {
        QImage frame = painter.Paint(movie.frames[i]);
        // A null `previous` marks the first frame, which has to cover the whole screen. A later
        // frame without changes still adds one pixel, so its display time is kept.
        gif.AddFrame(frame, previous.isNull() ? frame.rect() : ChangedArea(previous, frame));
        previous = std::move(frame);
        if (progress && !progress(i + 1)) {
            return false;
        }
    }
    gif.Close();
    return true;
}

}  // namespace orlimar
