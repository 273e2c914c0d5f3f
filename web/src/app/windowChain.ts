/**
 * The sign-in page shrinks the window and the signed-in area restores it.
 * Both sequences run on one chain so that a quick leave never interleaves
 * with the enter before it; a failing call is skipped and the chain goes on.
 */
type Step = () => Promise<unknown>;

let chain: Promise<void> = Promise.resolve();

export function runWindowSteps(steps: readonly Step[]): Promise<void> {
  for (const step of steps) {
    chain = chain.then(step).then(
      () => undefined,
      () => undefined,
    );
  }
  return chain;
}
