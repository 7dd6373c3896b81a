/*
 * Streams worker-made text rows through one consumer on the calling thread, so writing needs no
 * lock here.
 */
#include "runner/ordered_writer.h"

namespace orlimar {

bool WriteRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs, std::ostream& out,
                      const std::atomic<bool>& stop, const std::function<RowMaker()>& newMaker,
                      const RowProgress& progress) {
    const auto write = [&out](std::string&& text) {
        out << text << '\n';
        out.flush();
    };
    // The row type is spelled out because it cannot be deduced from the lambda `write`.
    return DeliverRowsInOrder<std::string>(first, end, jobs, stop, newMaker, write, progress);
}

}  // namespace orlimar
