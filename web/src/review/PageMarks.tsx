/**
 * One page image of a marked paper with its marks drawn over it, fitted to
 * the image as displayed. Where the paper can be reviewed the marks can be
 * dragged to a new spot, and pressing one opens its panel: changing the
 * question's points, moving its mark to another page or taking it off,
 * putting a group total back, or styling the TOTAL for the whole assessment.
 */
import { Button, Group, Popover, Stack, Tooltip } from '@mantine/core';
import { IconEyeOff } from '@tabler/icons-react';
import { type CSSProperties, type ReactNode, useLayoutEffect, useRef, useState } from 'react';
import type { Submission } from '../api/types';
import { reviewAvailable } from '../domain/revise';
import { useReviewOps } from '../ops/reviewOps';
import { MarksLayer, itemKey } from './MarksLayer';
import { PointsEditor } from './PointsEditor';
import { type PageBox, containedBox } from './overlay/fit';
import { type OverlayItem, pageOverlay, stampNumbers } from './overlay/pageMarks';
import { type TotalStyle, resolveStampPlace, resolveTotalStyle } from './overlay/totalStyle';
import { px } from './overlay/units';
import { TotalStylePanel } from './TotalStylePanel';

export interface PageMarksProps {
  paper: Submission;
  /** The page shown, from 1. */
  page: number;
  pageCount: number;
  maxScore: number | null;
  /** The assessment's total style, shared by all its papers. */
  totalStyle: unknown;
  /** Saves the assessment's total style; answers whether the server took it. */
  onTotalStyle: (style: TotalStyle) => Promise<boolean>;
  /** The wrapper's layout among its siblings; it holds the page image. */
  style?: CSSProperties;
  /** The page image. */
  children: ReactNode;
}

/** The page box of the image inside the wrapper, following its size and its loading. */
function usePageBox(wrapper: React.RefObject<HTMLDivElement | null>): PageBox | null {
  const [box, setBox] = useState<PageBox | null>(null);
  useLayoutEffect(() => {
    const img = wrapper.current?.querySelector('img');
    if (!img) return;
    const measure = () => {
      const inner = containedBox(
        { width: px(img.clientWidth), height: px(img.clientHeight) },
        img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : null,
      );
      const next = { ...inner, left: px(img.offsetLeft + inner.left), top: px(img.offsetTop + inner.top) };
      setBox((old) =>
        old && old.left === next.left && old.top === next.top && old.width === next.width && old.height === next.height
          ? old
          : next,
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(img);
    img.addEventListener('load', measure);
    return () => {
      observer.disconnect();
      img.removeEventListener('load', measure);
    };
  }, [wrapper]);
  return box;
}

export function PageMarks(props: PageMarksProps) {
  const { paper, page, pageCount } = props;
  const ops = useReviewOps();
  const wrapper = useRef<HTMLDivElement>(null);
  const box = usePageBox(wrapper);
  const [panel, setPanel] = useState<{ key: string; x: number; y: number } | null>(null);
  const questions = paper.questions ?? [];
  const interactive = reviewAvailable(paper);
  const style = resolveTotalStyle(props.totalStyle, paper.layout);
  const place = resolveStampPlace(style, paper.layout, pageCount);

  const items =
    box && box.width > 0
      ? pageOverlay({
          questions,
          layout: paper.layout,
          pageCount,
          page,
          maxScore: props.maxScore,
          totalStyle: props.totalStyle,
          media: { medium: 'screen', box },
        })
      : [];
  const open = panel ? items.find((i) => itemKey(i) === panel.key) : undefined;
  const close = () => setPanel(null);

  const moveMark = (index: number, marker: { page: number; x: number; y: number } | null) => {
    const q = questions[index];
    if (q) void ops.revise(paper, { questions: [{ index, label: q.label, marker }] });
  };
  const drop = (item: OverlayItem, at: { x: number; y: number }) => {
    close();
    const spot = { page, x: at.x, y: at.y };
    if (item.kind === 'mark') moveMark(item.index, spot);
    else if (item.kind === 'group') void ops.revise(paper, { questions: [], groupMarkers: { [item.key]: spot } });
    else void props.onTotalStyle({ ...style, at: spot });
  };
  const openItem = (item: OverlayItem, at: { x: number; y: number }) => {
    // A group total where Gradewise put it has nothing to offer.
    if (item.kind === 'group' && !item.moved) return;
    setPanel({ key: itemKey(item), ...at });
  };

  let content: ReactNode = null;
  if (open?.kind === 'mark') {
    const q = questions[open.index]!;
    content = (
      <Stack gap="xs" aria-label={`Question ${q.label}`}>
        <PointsEditor paper={paper} index={open.index} question={q} />
        {pageCount > 1 && (
          <Group gap={4} role="group" aria-label="Pages">
            {Array.from({ length: pageCount }, (_, i) => i + 1).map((p) =>
              p === page ? (
                <Tooltip key={p} label="On this page">
                  <Button
                    size="compact-xs"
                    variant="filled"
                    data-disabled
                    aria-disabled
                    onClick={(e) => e.preventDefault()}
                  >
                    {p}
                  </Button>
                </Tooltip>
              ) : (
                <Tooltip key={p} label={`Move the mark to page ${p}`}>
                  <Button
                    size="compact-xs"
                    variant="default"
                    aria-label={`Move the mark to page ${p}`}
                    onClick={() => {
                      close();
                      moveMark(open.index, { page: p, x: open.at.x, y: open.at.y });
                    }}
                  >
                    {p}
                  </Button>
                </Tooltip>
              ),
            )}
          </Group>
        )}
        <Tooltip label="Take this mark off the paper (the points stay)">
          <Button
            size="xs"
            variant="light"
            color="red"
            leftSection={<IconEyeOff size={14} />}
            onClick={() => {
              close();
              moveMark(open.index, null);
            }}
          >
            {' Hide'}
          </Button>
        </Tooltip>
      </Stack>
    );
  } else if (open?.kind === 'group') {
    content = (
      <Button
        size="xs"
        variant="subtle"
        onClick={() => {
          close();
          void ops.revise(paper, { questions: [], groupMarkers: { [open.key]: null } });
        }}
      >
        {' Put back where Gradewise put it'}
      </Button>
    );
  } else if (open?.kind === 'stamp') {
    content = (
      <TotalStylePanel
        style={style}
        place={place}
        {...stampNumbers(questions, props.maxScore)}
        onSave={props.onTotalStyle}
      />
    );
  }

  return (
    <div ref={wrapper} style={{ position: 'relative', lineHeight: 0, ...props.style }}>
      {props.children}
      {box && box.width > 0 && (
        <div
          style={{
            position: 'absolute',
            left: box.left,
            top: box.top,
            width: box.width,
            height: box.height,
            pointerEvents: 'none',
          }}
        >
          <MarksLayer items={items} box={box} interactive={interactive} onDrop={drop} onOpen={openItem} />
          {/* A controlled popover reports Escape and outside clicks through onChange only. */}
          <Popover
            opened={content !== null}
            onChange={(o) => !o && close()}
            position="bottom"
            withArrow
            shadow="md"
            trapFocus
            returnFocus
          >
            <Popover.Target>
              <span style={{ position: 'absolute', left: panel?.x ?? 0, top: panel?.y ?? 0, width: 1, height: 1 }} />
            </Popover.Target>
            <Popover.Dropdown style={{ lineHeight: 'normal', pointerEvents: 'auto' }}>{content}</Popover.Dropdown>
          </Popover>
        </div>
      )}
    </div>
  );
}
