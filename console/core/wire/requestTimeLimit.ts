/** A server that accepts a request but never answers it fails it after this long. */
export const requestTimeLimitMs = 10000;
