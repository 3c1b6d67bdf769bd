// The engine's own requests (tone files, WAV tones, the vocoder module) under the console core's
// time limit: a server that accepts one and never answers fails it, with a log line, like a
// refused request, so the callers' retry rules apply.

/**
 * The console core's request time limit, kept here as well: a module that both script modules
 * imported would be built as a third one.
 */
export const requestTimeLimitMs = 10000;

export class AssetTimeoutError extends Error {
  constructor(url: string) {
    super(`No answer from ${url} within ${requestTimeLimitMs} ms`);
    this.name = 'AssetTimeoutError';
  }
}

/**
 * GET `url` and `read` its answer, both within the time limit; past it the request is aborted and
 * the promise fails with an AssetTimeoutError.
 */
export async function fetchWithinTimeLimit<T>(url: string, read: (answer: Response) => Promise<T>): Promise<T> {
  const abort = new AbortController();
  let timedOut = false;
  const limit = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, requestTimeLimitMs);
  try {
    return await read(await fetch(url, { signal: abort.signal }));
  } catch (err) {
    if (!timedOut) throw err;
    const timeout = new AssetTimeoutError(url);
    console.warn('[audio] ' + timeout.message);
    throw timeout;
  } finally {
    clearTimeout(limit);
  }
}
