/**
 * Settles as `operation` does unless `limitMs` passes first; then fails with
 * "<label> timed out after <seconds>s". The late operation is not cancelled.
 */
export function withTimeout<T>(operation: Promise<T>, limitMs: number, label: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${label} timed out after ${limitMs / 1000}s`)), limitMs);
    operation.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
