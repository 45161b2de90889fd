// Inserting blocks: the only way a macro or subroutine graph grows. New nodes
// sit at (0, 0); the canvas lays the graph out again after each change.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/utils/logger.h"
#include "services/blocks/flow.h"

namespace blocks {

// The whole new graph for a block of `params.Type` dropped on
// `params.IntersectionEdge`: the current nodes followed by the new ones, the
// current edges less the intersection edge followed by the new ones, and the
// request's data. A conditional dropped inside a loop also raises that loop's
// `childCount` in the returned nodes. `params` itself is never changed.
// Failures are logged through `logger` (field "function").
base::Result<GeneratedNodesAndEdges> GenerateNodesAndEdges(const NodeGeneratorParams& params,
                                                           const internal::utils::Logger& logger = {});

// A new input argument node ("Input <n>") with its edge into the start node,
// placed before the given nodes and edges.
base::Result<GeneratedNodesAndEdges> GenerateMacroInputNode(const std::vector<FlowNode>& nodes,
                                                            const std::vector<FlowEdge>& edges);

// The generators behind GenerateNodesAndEdges: each returns only the new
// nodes and edges. The conditional one changes the enclosing loop's
// `childCount` in `request->CurrentNodes`, which the caller copies afterwards.
base::Result<GeneratedNodesAndEdges> generateGenericNode(std::string_view id_prefix, const NodeGeneratorParams& request,
                                                         const internal::utils::Logger& logger);
base::Result<GeneratedNodesAndEdges> generateConditionalNode(NodeGeneratorParams* request,
                                                             const internal::utils::Logger& logger);
base::Result<GeneratedNodesAndEdges> generateLoopNode(const NodeGeneratorParams& request,
                                                      const internal::utils::Logger& logger);

}  // namespace blocks
