/*
 * Sends one fixed GBK message to the output the caller passes.
 */
#include "decoding/mean_degree.h"

#include "common/gbk_texts.h"

namespace varnok {

void reportUninitialisedCommunity(Output& messages) { messages.write(gbk::kCommunityNotInitialised); }

}  // namespace varnok
