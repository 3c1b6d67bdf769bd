// The stand-in server's status answer, sent as it is.
export declare const populatedBoard: { readonly [key: string]: unknown };
