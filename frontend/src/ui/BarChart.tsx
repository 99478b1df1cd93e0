// A bar chart of a short series (days or months): one slot per point, so a
// day without sales keeps its place; the first and last labels under it.
import { formatDate } from "../format/format";

export interface ChartPoint { label: string; value: number }

function labelText(label: string): string {
  return /^\d{4}-\d{2}-\d{2}$/.test(label) ? formatDate(label) : label;
}

export function BarChart(props: {
  points: readonly ChartPoint[];
  format: (value: number) => string;
  label: string;
  height?: number;
  testId?: string;
}) {
  const { points, format, label } = props;
  const height = props.height ?? 140;
  const max = Math.max(1, ...points.map((p) => p.value));
  const slot = 100 / Math.max(1, points.length);
  const total = points.reduce((sum, p) => sum + p.value, 0);
  return (
    <figure className="bar-chart" data-testid={props.testId}>
      <svg viewBox={`0 0 100 ${height}`} preserveAspectRatio="none" role="img"
        aria-label={`${label}: ${format(total)}`} style={{ width: "100%", height: "9rem", display: "block" }}>
        {points.map((p, k) => {
          const h = (Math.max(p.value, 0) / max) * (height - 4);
          return (
            <rect key={`${p.label}-${k}`} data-slot={k} x={k * slot + 0.15 * slot} y={height - h} width={0.7 * slot}
              height={h} rx={0.6} ry={0.6} className="bar-chart-bar">
              <title>{`${labelText(p.label)}: ${format(p.value)}`}</title>
            </rect>
          );
        })}
      </svg>
      {points.length > 0 && (
        <figcaption className="bar-chart-axis">
          <span>{labelText(points[0].label)}</span>
          <span>{labelText(points[points.length - 1].label)}</span>
        </figcaption>
      )}
    </figure>
  );
}
