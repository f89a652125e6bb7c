// The page's logic without a browser: what the unit tests import.
export { parseNumber, splitLabel } from "../src/numbers";
export { applyRecord, emptyView } from "../src/model";
export { alignedData, plotsOf } from "../src/plots";
export { outcomeClass, showsReason, visitSentence } from "../src/outcome";
