/** A screen that is not built yet: its title on an otherwise empty page. */
export function Placeholder({ testId, title }: { testId: string; title: string }) {
  return (
    <section className="placeholder" data-testid={testId}>
      <h1>{title}</h1>
    </section>
  );
}
