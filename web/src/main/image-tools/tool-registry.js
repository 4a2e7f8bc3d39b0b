// The tools that cover the image stage or the video (crop, rotate,
// transparent PNG, conversion, resize, image search): one at a time. Each
// registers {isOpen, close, takeKey(event) -> true when it took the key}.
const tools = [];

export function registerStageTool(tool) {
  tools.push(tool);
}

export function anyStageToolOpen() {
  return tools.some((tool) => tool.isOpen());
}

export function closeStageTools() {
  for (const tool of tools) if (tool.isOpen()) tool.close();
}

// Gives a key to the open tool.
export function stageToolKey(event) {
  const tool = tools.find((candidate) => candidate.isOpen());
  return tool ? tool.takeKey(event) === true : false;
}
