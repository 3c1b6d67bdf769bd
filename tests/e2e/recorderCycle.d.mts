export function recorderCycleFaults(cycle: { lengths: number[]; wallStarts: number[]; audioStarts: number[] }): string[];
