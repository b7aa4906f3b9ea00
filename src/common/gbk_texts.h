#pragma once

#include <string_view>

// The Chinese texts that the tool prints, as GBK bytes. Code and tests use
// these names, so each text is spelled once. Where a hex digit follows an
// escape, the literal is split so that the escape does not swallow it.
namespace varnok::gbk {

// 种群初始化失败！ "population initialisation failed!"
inline constexpr std::string_view kPopulationInitFailed =
    "\xd6\xd6\xc8\xba\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc\xa3\xa1\n";

// 社团没有边信息，不能进行结点初始化！ "the community has no edges, its nodes
// cannot be initialised!"
inline constexpr std::string_view kCommunityHasNoEdges =
    "\xc9\xe7\xcd\xc5\xc3\xbb\xd3\xd0\xb1\xdf\xd0\xc5\xcf\xa2\xa3\xac\xb2\xbb\xc4\xdc\xbd\xf8\xd0\xd0\xbd\xe1\xb5\xe3"
    "\xb3\xf5\xca\xbc\xbb\xaf\xa3\xa1\n";

// 社团初始化没有完成 "community initialisation is not complete"
inline constexpr std::string_view kCommunityNotInitialised =
    "\xc9\xe7\xcd\xc5\xb3\xf5\xca\xbc\xbb\xaf\xc3\xbb\xd3\xd0\xcd\xea\xb3\xc9\n";

// The community line of the trace is 边<edges>,点<nodes>: "edges", "nodes".
inline constexpr std::string_view kEdgesLabel = "\xb1\xdf";
inline constexpr std::string_view kNodesLabel = ",\xb5\xe3";

// The membership line of the trace starts 结点<id>: "node".
inline constexpr std::string_view kNodeLabel = "\xbd\xe1\xb5\xe3";

}  // namespace varnok::gbk
