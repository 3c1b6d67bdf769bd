type FoldRecord = { start: number; heights: number[]; times: number[] };

export function recordFold(options: { frequency: string; ms: number }): Promise<FoldRecord>;
export function foldFaults(fold: FoldRecord, unfold: FoldRecord): string[];
