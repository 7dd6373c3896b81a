/*
 * Writes rows as lines by giving DeliverRowsInOrder a callback that appends each text and a
 * newline.
 */
#include "ordered_writer.h"

namespace orlimar::cli {

bool WriteRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs, std::ostream& out,
                      const std::atomic<bool>& stop, const std::function<RowMaker()>& newMaker,
                      const RowProgress& progress) {
    const bool complete = DeliverRowsInOrder<std::string>(
        first, end, jobs, stop, newMaker, [&](std::string&& text) { out << text << '\n'; },
        progress);
    // Flushed after a stop too, so rows already delivered leave the buffer.
    out.flush();
    return complete;
}

}  // namespace orlimar::cli
